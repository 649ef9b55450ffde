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
    const bool atachada = dialogs_.Confirm(QStringLiteral("Assinatura atachada ao documento?"));
    if (!odlgCertificados->Execute()) {
        return;
    }
    QString carimbos;
    // A good message with timestamps tells when it was signed, and by whose
    // clock; one without says nothing, as always.
    if (VerificarMensagem(odlgCertificados->FileName, atachada, carimbos) == ResultadoDaVerificacao::SemProblemas &&
        !carimbos.isEmpty()) {
        dialogs_.ShowInformation(carimbos);
    }
}

// A signed message opened from the file manager: the same questions and
// checks, the message already chosen, and the detached document looked for
// first beside it ("contrato.pdf" for "contrato.pdf.p7s"). A good message
// says so here, since nothing else would answer the user's double click.
void TForm1::VerificarArquivoAssinado(const QString& NomeDoArquivo) {
    const bool atachada = dialogs_.Confirm(QStringLiteral("Assinatura atachada ao documento?"));
    if (!atachada) {
        const QFileInfo mensagem(NomeDoArquivo);
        const QString vizinho = mensagem.path() + QLatin1Char('/') + mensagem.completeBaseName();
        if (mensagem.suffix().compare(QLatin1String("p7s"), Qt::CaseInsensitive) == 0 && QFileInfo::exists(vizinho)) {
            odlgCertificados->FileName = vizinho;
        }
    }
    QString carimbos;
    if (VerificarMensagem(NomeDoArquivo, atachada, carimbos) == ResultadoDaVerificacao::SemProblemas) {
        const QString conferem = QStringLiteral("As assinaturas de \"%1\" conferem e as cadeias dos signatários "
                                                "são confiáveis.")
                                     .arg(commands::ShownName(NomeDoArquivo));
        dialogs_.ShowInformation(carimbos.isEmpty() ? conferem : conferem + QStringLiteral("\n\n") + carimbos);
    }
}

TForm1::ResultadoDaVerificacao TForm1::VerificarMensagem(QString nomeDaMensagem, bool atachada, QString& carimbos) {
    commands::VerifyDocumentRequest pedido;
    pedido.message = nomeDaMensagem;
    pedido.attached = atachada;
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
        return ResultadoDaVerificacao::NaoVerificada;
    }
    bool semProblemas = true;
    for (const commands::SignerChain& cadeia : verificada->chains) {
        for (const commands::ChainProblem& problema : cadeia.problems) {
            semProblemas = false;
            dialogs_.ShowError(QStringLiteral("Problemas com certificado.") + TextoDoStatus(problema.status));
            problema.certificate->Display();
        }
    }
    carimbos = commands::CarimbosDasAssinaturas(verificada->chains);
    return semProblemas ? ResultadoDaVerificacao::SemProblemas : ResultadoDaVerificacao::ComProblemas;
}

QString TForm1::TextoDoStatus(int status) {
    return commands::TextoDoStatus(status);
}
