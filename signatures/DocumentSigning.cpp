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

const QString kMyStore = QStringLiteral("My");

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
    const bool attached = dialogs_.Confirm(QStringLiteral("Assinatura atachada ao documento?"));
    const QString documentName = odlgCertificados->FileName;
    const QString outputName = SaveDialog->FileName;
    // The signature written over the document itself would replace the
    // document (a detached one would lose it altogether).
    if (certservice::SameFile(documentName, outputName)) {
        dialogs_.ShowError(QStringLiteral("A assinatura não pode ser gravada sobre o próprio documento \"%1\": "
                                          "escolha outro arquivo de saída.")
                               .arg(documentName));
        return;
    }

    ContentString document;
    if (!LerArquivoComoTexto(documentName, document)) {
        return;
    }
    const commands::SelectedCertificate selected =
        CertificadoSelecionado(kMyStore, StoreOpenMode::ReadOnly, lstPessoal->currentRow());
    if (!PodeAssinar(selected.certificate)) {
        dialogs_.ShowError(signatures::kChooseAnotherCertificate);
        return;
    }
    const std::shared_ptr<ISigner2> signer = PrepararSignatario(selected.certificate, documentName);

    RunLongWork(dialogs_, QStringLiteral("Assinando \"%1\"…").arg(ShownName(documentName)), [&] {
        // Written as it is made: an attached signature copies the document
        // out of its file chunk by chunk.
        GravarTexto(outputName, commands::SignedMessageOf(document, signer, !attached));
    });
}

void TForm1::CoAssinarDocumentoClick() {
    if (!HasSelection(*lstPessoal)) {
        return;
    }
    const bool attached = dialogs_.Confirm(QStringLiteral("Co-assinatura atachada ao documento?"));
    if (!odlgCertificados->Execute()) {
        return;
    }
    // The message is read now and rewritten under the same name at the end.
    const QString messageName = odlgCertificados->FileName;
    TDinByteArray message;
    if (!LerArquivoComoBytes(messageName, message)) {
        return;
    }
    // The new signature names what it covers: the message itself when
    // attached, the document chosen next when detached.
    QString documentName = messageName;
    ContentString document;
    if (!attached) {
        if (!odlgCertificados->Execute()) {
            return;
        }
        documentName = odlgCertificados->FileName;
        if (!LerArquivoComoTexto(documentName, document)) {
            return;
        }
    }
    const commands::SelectedCertificate selected =
        CertificadoSelecionado(kMyStore, StoreOpenMode::ReadOnly, lstPessoal->currentRow());
    if (!PodeAssinar(selected.certificate)) {
        dialogs_.ShowError(signatures::kChooseAnotherCertificate);
        return;
    }
    const std::shared_ptr<ISigner2> signer = PrepararSignatario(selected.certificate, documentName);

    RunLongWork(dialogs_, QStringLiteral("Co-assinando \"%1\"…").arg(ShownName(messageName)), [&] {
        const TDinByteArray coSigned = commands::CoSignDocument(message, !attached, document, signer);
        SalvarBytes(messageName, coSigned);
    });
}
