// Signing a document with the certificate selected in "Pessoal", and adding
// a signature to an existing signed message. The dialogs and questions come
// first, in their fixed order; the service's work runs on a worker thread;
// a file is written only when everything before it succeeded.

#include "DocumentSignatures.h"
#include "Dialogs.h"
#include "FileNames.h"
#include "FileDialogs.h"
#include "LongWork.h"
#include "FileNames.h"
#include "SharedSteps.h"
#include "Unit1.h"

#include <QListWidget>

using namespace certservice;
using signatures::HasSelection;
using signatures::ShownName;

namespace {

const QString kMeuRepositorio = QStringLiteral("My");

}  // namespace

void TForm1::AssinarDocumentoClick() {
    if (!HasSelection(*lstPessoal)) {
        return;
    }
    if (!odlgCertificados->Execute()) {
        return;
    }
    // The output is written exactly as named: no extension left behind by
    // another command's save dialog is added to it.
    SaveDialog->DefaultExt.clear();
    if (!SaveDialog->Execute()) {
        return;
    }
    const bool atachada = dialogs_.Confirm(QStringLiteral("Assinatura atachada ao documento?"));
    const QString nomeDoDocumento = odlgCertificados->FileName;
    const QString nomeDaSaida = SaveDialog->FileName;
    // The signature written over the document itself would replace the
    // document (a detached one would lose it altogether).
    if (certservice::SameFile(nomeDoDocumento, nomeDaSaida)) {
        dialogs_.ShowError(QStringLiteral("A assinatura não pode ser gravada sobre o próprio documento \"%1\": "
                                          "escolha outro arquivo de saída.")
                               .arg(nomeDoDocumento));
        return;
    }

    ContentString documento;
    if (!LerArquivoComoTexto(nomeDoDocumento, documento)) {
        return;
    }
    const commands::SelectedCertificate selecionado =
        CertificadoSelecionado(kMeuRepositorio, StoreOpenMode::ReadOnly, lstPessoal->currentRow());
    if (!PodeAssinar(selecionado.certificate)) {
        dialogs_.ShowError(signatures::kEscolhaOutroCertificado);
        return;
    }
    const std::shared_ptr<ISigner2> signatario = PrepararSignatario(selecionado.certificate, nomeDoDocumento);

    RunLongWork(dialogs_, QStringLiteral("Assinando \"%1\"…").arg(ShownName(nomeDoDocumento)), [&] {
        // Written as it is made: an attached signature copies the document
        // out of its file chunk by chunk.
        GravarTexto(nomeDaSaida, commands::SignedMessageOf(documento, signatario, !atachada));
    });
}

void TForm1::CoAssinarDocumentoClick() {
    if (!HasSelection(*lstPessoal)) {
        return;
    }
    const bool atachada = dialogs_.Confirm(QStringLiteral("Co-assinatura atachada ao documento?"));
    if (!odlgCertificados->Execute()) {
        return;
    }
    // The message is read now and rewritten under the same name at the end.
    const QString nomeDaMensagem = odlgCertificados->FileName;
    TDinByteArray mensagem;
    if (!LerArquivoComoBytes(nomeDaMensagem, mensagem)) {
        return;
    }
    // The new signature names what it covers: the message itself when
    // attached, the document chosen next when detached.
    QString nomeDoDocumento = nomeDaMensagem;
    ContentString documento;
    if (!atachada) {
        if (!odlgCertificados->Execute()) {
            return;
        }
        nomeDoDocumento = odlgCertificados->FileName;
        if (!LerArquivoComoTexto(nomeDoDocumento, documento)) {
            return;
        }
    }
    const commands::SelectedCertificate selecionado =
        CertificadoSelecionado(kMeuRepositorio, StoreOpenMode::ReadOnly, lstPessoal->currentRow());
    if (!PodeAssinar(selecionado.certificate)) {
        dialogs_.ShowError(signatures::kEscolhaOutroCertificado);
        return;
    }
    const std::shared_ptr<ISigner2> signatario = PrepararSignatario(selecionado.certificate, nomeDoDocumento);

    RunLongWork(dialogs_, QStringLiteral("Co-assinando \"%1\"…").arg(ShownName(nomeDaMensagem)), [&] {
        const TDinByteArray coAssinada = commands::CoSignDocument(mensagem, !atachada, documento, signatario);
        SalvarBytes(nomeDaMensagem, coAssinada);
    });
}
