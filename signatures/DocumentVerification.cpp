// Verifying a signed message: every signature first, then the chain of
// every signer, each problem position reported in Portuguese and followed
// by that certificate's dialog. A good message ends silently.

#include "ChainStatusText.h"
#include "Dialogs.h"
#include "DocumentSignatures.h"
#include "FileDialogs.h"
#include "LongWork.h"
#include "SharedSteps.h"
#include "Unit1.h"

using namespace certservice;

void TForm1::VerificarsAssinaturaDeDocumentoClick() {
    const bool atachada = dialogs_.Confirm(QStringLiteral("Assinatura atachada ao documento?"));
    if (!odlgCertificados->Execute()) {
        return;
    }
    const QString nomeDaMensagem = odlgCertificados->FileName;
    TDinByteArray mensagem;
    if (!LerArquivoComoBytes(nomeDaMensagem, mensagem)) {
        return;
    }
    ContentString documento;
    if (!atachada) {
        if (!odlgCertificados->Execute()) {
            return;
        }
        if (!LerArquivoComoTexto(odlgCertificados->FileName, documento)) {
            return;
        }
    }

    // The signatures and the chains are the worker's; the boxes and the
    // certificate dialogs stay on this thread.
    const QList<commands::SignerChain> cadeias = RunLongWork(
        dialogs_,
        QStringLiteral("Verificando a assinatura de \"%1\"…").arg(signatures::ShownName(nomeDaMensagem)),
        [&] { return commands::VerifyDocumentSignatures(mensagem, !atachada, documento); });
    for (const commands::SignerChain& cadeia : cadeias) {
        for (const commands::ChainProblem& problema : cadeia.problems) {
            dialogs_.ShowError(QStringLiteral("Problemas com certificado.") + TextoDoStatus(problema.status));
            problema.certificate->Display();
        }
    }
}

QString TForm1::TextoDoStatus(int status) {
    return commands::TextoDoStatus(status);
}
