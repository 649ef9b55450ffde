// Changing the store of the tab in front: importing a file into it,
// exporting the selected certificate, removing it, and exporting the whole
// store to one file. The dialogs are here; the work is the use cases'
// (commands/ImportCertificates.h, ExportCertificate.h, ExportStore.h).

#include "Unit1.h"

#include "Dialogs.h"
#include "FileDialogs.h"
#include "StoreCatalogue.h"
#include "WindowInteraction.h"

#include "ExportCertificate.h"
#include "ExportStore.h"
#include "ImportCertificates.h"

#include <QComboBox>
#include <QFileInfo>
#include <QListWidget>
#include <QStringList>
#include <QTabWidget>

using namespace certservice;

namespace {

constexpr int kMaximumAllowedExisting = StoreOpenMode::MaximumAllowed | StoreOpenMode::ExistingOnly;

std::shared_ptr<IStore3> OpenForChanges(const StoreCatalogueEntry& entry) {
    auto store = CoStore::Create();
    store->Open(StoreLocation::CurrentUser, entry.storeName.toString(), kMaximumAllowedExisting);
    return store;
}

// Both lines of the list boxes and a list position: nothing selected is
// row -1 or an empty selection.
bool HasSelection(const QListWidget& list) {
    return list.currentRow() >= 0 && !list.selectedItems().isEmpty();
}

}  // namespace

void TForm1::btnImportarClick() {
    const StoreCatalogueEntry* entry = CatalogueEntryAt(PageControl->currentIndex());
    if (entry != nullptr && odlgCertificados->Execute()) {
        WindowInteraction interacao(dialogs_);
        // Asked for every file, whatever its kind; Cancel is an empty password.
        commands::ImportCertificates(
            {OpenForChanges(*entry), odlgCertificados->FileName, commands::ImportPassword::Always}, interacao);
    }
    // By the combo box's selection, also after a cancelled dialog; a failing
    // Load has left by now and reloads nothing.
    cmbStoresChange();
}

// A PFX, PKCS #7 or serialized store opened from the file manager: the user
// picks the store (the personal one offered for a PFX, which brings a key),
// a PFX asks its password, and the store's list shows the result.
void TForm1::ImportFile(const QString& fileName) {
    QStringList captions;
    for (const StoreCatalogueEntry& entry : StoreCatalogue()) {
        captions << entry.caption.toString();
    }
    const bool pfx = commands::IsPfxFile(fileName);
    const std::optional<int> choice =
        dialogs_.Choose(QStringLiteral("Importar"),
                        QStringLiteral("Importar \"%1\" para o repositório:").arg(QFileInfo(fileName).fileName()),
                        captions, pfx ? 0 : 1);
    const StoreCatalogueEntry* entry = choice ? CatalogueEntryAt(*choice) : nullptr;
    if (entry == nullptr) {
        return;
    }
    WindowInteraction interacao(dialogs_);
    if (!commands::ImportCertificates({OpenForChanges(*entry), fileName, commands::ImportPassword::PfxOnly},
                                      interacao)) {
        return;
    }
    cmbStores->setCurrentIndex(*choice);
    cmbStoresChange();
}

void TForm1::btnExportarClick() {
    SaveDialog->Filter = QStringLiteral("*.CER|*.cer");
    QString extension = QStringLiteral(".cer");
    bool pfx = false;
    const StoreCatalogueEntry* entry = CatalogueEntryAt(PageControl->currentIndex());
    if (entry != nullptr && entry == CatalogueEntryAt(0)) {
        SaveDialog->Filter = QStringLiteral("*.PFX|*.pfx");
        extension = QStringLiteral(".pfx");
        pfx = true;
    }
    if (entry != nullptr && HasSelection(*(this->*entry->list))) {
        const commands::SelectedCertificate selected = CertificadoSelecionado(
            entry->storeName.toString(), kMaximumAllowedExisting, (this->*entry->list)->currentRow());
        if (SaveDialog->Execute()) {
            // The extension is appended to whatever name was chosen. It is
            // not the dialog's default extension: that would add it twice to
            // a name typed without one, and stay for the store export. A
            // cancelled password writes nothing.
            WindowInteraction interacao(dialogs_);
            commands::ExportCertificate({selected.certificate, SaveDialog->FileName + extension, pfx}, interacao);
        }
    }
    SaveDialog->Filter.clear();
}

void TForm1::btnRemoverClick() {
    const StoreCatalogueEntry* entry = CatalogueEntryAt(PageControl->currentIndex());
    if (entry == nullptr || !HasSelection(*(this->*entry->list))) {
        return;
    }
    const commands::SelectedCertificate selected = CertificadoSelecionado(
        entry->storeName.toString(), kMaximumAllowedExisting, (this->*entry->list)->currentRow());
    // No question here; the service asks its own for "Root".
    commands::RemoveCertificate(selected);
    cmbStoresChange();
}

void TForm1::ExportarRepositrioDeCertificadosClick() {
    const StoreCatalogueEntry* entry = CatalogueEntryAt(PageControl->currentIndex());
    if (entry == nullptr || !SaveDialog->Execute()) {
        return;
    }
    const std::shared_ptr<IStore3> store = OpenForChanges(*entry);
    const int format = dialogs_.Confirm(QStringLiteral("Salvar como PKCS#7?")) ? StoreExportFormat::Pkcs7
                                                                               : StoreExportFormat::SerializedStore;
    const bool base64 = dialogs_.Confirm(QStringLiteral("Salvar como Base64?"));
    // The extension goes on whatever the format, also after a name ending
    // in it already.
    commands::ExportStore({store, SaveDialog->FileName + QStringLiteral(".p7b"), format, base64});
}
