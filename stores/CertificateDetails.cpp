// Showing a certificate: the certificate dialog, or the program's own text
// report in the details window.

#include "CertificateReport.h"
#include "Dialogs.h"
#include "StoreCatalogue.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QListWidget>
#include <QPlainTextEdit>

using namespace certservice;

void TForm1::lstPessoalDblClick(QListWidget* Sender) {
    if (Sender == nullptr || Sender->currentRow() < 0 || Sender->selectedItems().isEmpty()) {
        return;
    }
    // The list that raised the event names the store, whatever tab or combo
    // item is showing.
    const StoreCatalogueEntry* entry = CatalogueEntryOfList(*this, Sender);
    if (entry == nullptr) {
        return;
    }
    const commands::SelectedCertificate selected =
        CertificadoSelecionado(entry->storeName.toString(),
                               StoreOpenMode::MaximumAllowed | StoreOpenMode::ExistingOnly,
                               Sender->currentRow());
    if (dialogs_.Confirm(QStringLiteral("Exibir no formato padrão?"))) {
        selected.certificate->Display();
    } else {
        ExibirDetalhes(selected.certificate);
    }
}

void TForm1::ExibirDetalhes(const std::shared_ptr<ICertificate2>& certificate) {
    // The whole report is built first, so a failing service call shows no
    // window and leaves the old text alone.
    const QString text = commands::CertificateReport(certificate);
    frmInfoCert->memCertInfo->clear();
    frmInfoCert->memCertInfo->setPlainText(text);
    dialogs_.ShowModal(*frmInfoCert);
}
