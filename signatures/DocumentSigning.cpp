// Signing a document with the certificate selected in "Pessoal", and adding
// a signature to an existing signed message: the dialogs and questions in
// their fixed order, then the use case (commands/SignDocument.h,
// commands/CoSignDocument.h), which reads, signs and writes.

#include "CoSignDocument.h"
#include "Dialogs.h"
#include "FileDialogs.h"
#include "SharedSteps.h"
#include "SignDocument.h"
#include "StoreNames.h"
#include "Unit1.h"
#include "WindowInteraction.h"

#include <QListWidget>

using namespace certservice;
using signatures::HasSelection;

namespace {

const QString kMyStore = certservice::storage::kMyStore.toString();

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
    commands::SignDocumentRequest pedido;
    pedido.attached = dialogs_.Confirm(QStringLiteral("Assinatura atachada ao documento?"));
    pedido.document = odlgCertificados->FileName;
    pedido.output = SaveDialog->FileName;
    const commands::SelectedCertificate selected =
        CertificadoSelecionado(kMyStore, StoreOpenMode::ReadOnly, lstPessoal->currentRow());
    pedido.signing.certificate = selected.certificate;
    WindowInteraction interacao(dialogs_);
    commands::SignDocument(pedido, interacao);
}

void TForm1::CoAssinarDocumentoClick() {
    if (!HasSelection(*lstPessoal)) {
        return;
    }
    commands::CoSignDocumentRequest pedido;
    pedido.attached = dialogs_.Confirm(QStringLiteral("Co-assinatura atachada ao documento?"));
    if (!odlgCertificados->Execute()) {
        return;
    }
    pedido.message = odlgCertificados->FileName;
    // Asked once the message has been read.
    pedido.detachedDocument = [this]() -> std::optional<QString> {
        if (!odlgCertificados->Execute()) {
            return std::nullopt;
        }
        return odlgCertificados->FileName;
    };
    const commands::SelectedCertificate selected =
        CertificadoSelecionado(kMyStore, StoreOpenMode::ReadOnly, lstPessoal->currentRow());
    pedido.signing.certificate = selected.certificate;
    WindowInteraction interacao(dialogs_);
    commands::CoSignDocument(pedido, interacao);
}
