// Changing the store of the tab in front: importing a file into it,
// exporting the selected certificate, removing it, and exporting the whole
// store to one file.

#include "Unit1.h"

#include "Dialogs.h"
#include "FileDialogs.h"
#include "StoreCatalogue.h"
#include "TypedPassword.h"

#include "CertificateFile.h"
#include "ExclusiveRead.h"

#include <QComboBox>
#include <QFileInfo>
#include <QListWidget>
#include <QRegularExpression>
#include <QStringList>
#include <QTabWidget>

using namespace certservice;

namespace {

constexpr int kMaximumAllowedExisting = StoreOpenMode::MaximumAllowed | StoreOpenMode::ExistingOnly;

TypedPassword AskPassword(Dialogs& dialogs) {
    return TypedPassword(dialogs.Prompt(QStringLiteral("Senha"), QStringLiteral("Digite a senha do arquivo:"), true));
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
        auto store = CoStore::Create();
        store->Open(StoreLocation::CurrentUser, entry->storeName.toString(), kMaximumAllowedExisting);
        // Asked for every file, whatever its kind; Cancel is an empty password.
        const TypedPassword password = AskPassword(dialogs_);
        store->Load(odlgCertificados->FileName, password.text(), KeyStorage::Exportable);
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
    const bool pfx = KindOfFileContent(commands::ReadWholeFileExclusively(fileName)) == FileContentKind::Pfx;
    const std::optional<int> choice =
        dialogs_.Choose(QStringLiteral("Importar"),
                        QStringLiteral("Importar \"%1\" para o repositório:").arg(QFileInfo(fileName).fileName()),
                        captions, pfx ? 0 : 1);
    const StoreCatalogueEntry* entry = choice ? CatalogueEntryAt(*choice) : nullptr;
    if (entry == nullptr) {
        return;
    }
    auto store = CoStore::Create();
    store->Open(StoreLocation::CurrentUser, entry->storeName.toString(), kMaximumAllowedExisting);
    std::optional<TypedPassword> password;
    if (pfx) {
        std::optional<QString> answer = dialogs_.Prompt(QStringLiteral("Senha"),
                                                        QStringLiteral("Digite a senha do arquivo:"), true);
        const bool cancelled = !answer.has_value();
        password.emplace(std::move(answer));
        if (cancelled) {
            return;
        }
    }
    store->Load(fileName, password ? password->text() : QString(), KeyStorage::Exportable);
    cmbStores->setCurrentIndex(*choice);
    cmbStoresChange();
}

void TForm1::btnExportarClick() {
    SaveDialog->Filter = QStringLiteral("*.CER|*.cer");
    QString extension = QStringLiteral(".cer");
    int format = SaveAs::Certificate;
    const StoreCatalogueEntry* entry = CatalogueEntryAt(PageControl->currentIndex());
    if (entry != nullptr && entry == CatalogueEntryAt(0)) {
        SaveDialog->Filter = QStringLiteral("*.PFX|*.pfx");
        extension = QStringLiteral(".pfx");
        format = SaveAs::Pfx;
    }
    if (entry != nullptr && HasSelection(*(this->*entry->list))) {
        const commands::SelectedCertificate selected = CertificadoSelecionado(
            entry->storeName.toString(), kMaximumAllowedExisting, (this->*entry->list)->currentRow());
        if (SaveDialog->Execute()) {
            std::optional<TypedPassword> password;
            if (format == SaveAs::Pfx) {
                std::optional<QString> answer =
                    dialogs_.Prompt(QStringLiteral("Senha"), QStringLiteral("Digite a senha do arquivo:"), true);
                const bool cancelled = !answer.has_value();
                password.emplace(std::move(answer));
                if (cancelled) {
                    SaveDialog->Filter.clear();
                    return;  // nothing written
                }
            }
            // The extension is appended to whatever name was chosen. It is
            // not the dialog's default extension: that would add it twice to
            // a name typed without one, and stay for the store export.
            selected.certificate->Save(SaveDialog->FileName + extension, password ? password->text() : QString(), format,
                                       IncludeOption::WholeChain);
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
    selected.store->Remove(selected.certificate);
    cmbStoresChange();
}

void TForm1::ExportarRepositrioDeCertificadosClick() {
    const StoreCatalogueEntry* entry = CatalogueEntryAt(PageControl->currentIndex());
    if (entry == nullptr || !SaveDialog->Execute()) {
        return;
    }
    auto store = CoStore::Create();
    store->Open(StoreLocation::CurrentUser, entry->storeName.toString(), kMaximumAllowedExisting);
    const int format = dialogs_.Confirm(QStringLiteral("Salvar como PKCS#7?")) ? StoreExportFormat::Pkcs7
                                                                               : StoreExportFormat::SerializedStore;
    const bool base64 = dialogs_.Confirm(QStringLiteral("Salvar como Base64?"));
    // The extension goes on whatever the format, also after a name ending
    // in it already.
    const QString name = SaveDialog->FileName + QStringLiteral(".p7b");
    if (base64) {
        const QString text = QString::fromLatin1(store->Export(format, Encoding::Base64));
        QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
        // A line break at the very end ends the last line; it starts none.
        if (!lines.isEmpty() && lines.last().isEmpty()) {
            lines.removeLast();
        }
        QString written;
        for (const QString& line : lines) {
            written += line + QStringLiteral("\r\n");
        }
        GravarTexto(name, written);
    } else {
        const auto utilities = CoUtilities::Create();
        SalvarBytes(name, utilities->BinaryStringToByteArray(store->Export(format, Encoding::Binary)));
    }
}
