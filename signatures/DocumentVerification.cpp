// Verifying a signed message through the use case (commands/VerifyDocument.h):
// every signature first, then the chain of every signer, each problem
// position reported in Portuguese and followed by that certificate's
// dialog. A good message ends silently.

#include "ChainStatusText.h"
#include "Dialogs.h"
#include "FileDialogs.h"
#include "TimestampText.h"
#include "Unit1.h"
#include "VerifyDocument.h"
#include "WindowInteraction.h"

#include <QFileInfo>

using namespace certservice;

void TForm1::VerificarsAssinaturaDeDocumentoClick() {
    const bool attached = dialogs_.Confirm(QStringLiteral("Assinatura atachada ao documento?"));
    if (!odlgCertificados->Execute()) {
        return;
    }
    QString timestamps;
    // A good message with timestamps tells when it was signed, and by whose
    // clock; one without says nothing, as always.
    if (VerifyChosenMessage(odlgCertificados->FileName, attached, timestamps) == VerificationResult::NoProblems &&
        !timestamps.isEmpty()) {
        dialogs_.ShowInformation(timestamps);
    }
}

// A signed message opened from the file manager: the same questions and
// checks, the message already chosen, and the detached document looked for
// first beside it ("contrato.pdf" for "contrato.pdf.p7s"). A good message
// says so here, since nothing else would answer the user's double click.
void TForm1::VerifySignedFile(const QString& fileName) {
    const bool attached = dialogs_.Confirm(QStringLiteral("Assinatura atachada ao documento?"));
    if (!attached) {
        const QFileInfo message(fileName);
        const QString besideName = message.path() + QLatin1Char('/') + message.completeBaseName();
        if (message.suffix().compare(QLatin1String("p7s"), Qt::CaseInsensitive) == 0 && QFileInfo::exists(besideName)) {
            odlgCertificados->FileName = besideName;
        }
    }
    QString timestamps;
    if (VerifyChosenMessage(fileName, attached, timestamps) == VerificationResult::NoProblems) {
        const QString allGood = QStringLiteral("As assinaturas de \"%1\" conferem e as cadeias dos signatários "
                                                "são confiáveis.")
                                     .arg(commands::ShownName(fileName));
        dialogs_.ShowInformation(timestamps.isEmpty() ? allGood : allGood + QStringLiteral("\n\n") + timestamps);
    }
}

TForm1::VerificationResult TForm1::VerifyChosenMessage(QString messageName, bool attached, QString& timestamps) {
    commands::VerifyDocumentRequest pedido;
    pedido.message = messageName;
    pedido.attached = attached;
    // Asked once the message has been read.
    pedido.detachedDocument = [this]() -> std::optional<QString> {
        if (!odlgCertificados->Execute()) {
            return std::nullopt;
        }
        return odlgCertificados->FileName;
    };
    WindowInteraction interacao(dialogs_);
    // The boxes and the certificate dialogs stay on this thread.
    const std::optional<commands::VerifyDocumentResult> verificada = commands::VerifyDocument(pedido, interacao);
    if (!verificada) {
        return VerificationResult::NotVerified;
    }
    bool noProblems = true;
    for (const commands::SignerChain& chain : verificada->chains) {
        for (const commands::ChainProblem& problem : chain.problems) {
            noProblems = false;
            dialogs_.ShowError(QStringLiteral("Problemas com certificado.") + TextoDoStatus(problem.status));
            problem.certificate->Display();
        }
    }
    timestamps = commands::SignatureTimestampsText(verificada->chains);
    return noProblems ? VerificationResult::NoProblems : VerificationResult::WithProblems;
}

QString TForm1::TextoDoStatus(int status) {
    return commands::TextoDoStatus(status);
}
