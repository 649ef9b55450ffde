// Loading a store into its list, and the way back from a list position to
// the certificate behind it.

#include "Unit1.h"

#include "StoreCatalogue.h"

#include <QComboBox>
#include <QListWidget>
#include <QTabWidget>

using namespace certservice;

void TForm1::cmbStoresChange() {
    // With no selection (the state at start) there is no store to load.
    const StoreCatalogueEntry* entry = CatalogueEntryAt(cmbStores->currentIndex());
    if (entry == nullptr) {
        return;
    }
    // The tab comes forward before the store is opened, so a failing open
    // still shows the tab, with the list as it was.
    PageControl->setCurrentWidget(this->*entry->tab);
    auto store = CoStore::Create();
    store->Open(StoreLocation::CurrentUser, entry->storeName.toString(),
                StoreOpenMode::MaximumAllowed | StoreOpenMode::ExistingOnly);
    PreencherLista(*(this->*entry->list), store->Certificates());
}

void TForm1::PreencherLista(QListWidget& items, const std::shared_ptr<ICertificates>& certificates) {
    items.clear();
    const int count = certificates->Count();
    if (count <= 0) {
        return;
    }
    // Position p of the list is item p + 1 of the collection.
    for (int i = 1; i <= count; ++i) {
        const auto certificate = As<ICertificate2>(certificates->Item(i));
        items.addItem(certificate->GetInfo(CertInfo::SubjectSimpleName));
    }
}

commands::SelectedCertificate TForm1::CertificadoSelecionado(const QString& storeName, int mode, int position) {
    return commands::CertificadoSelecionado(storeName, mode, position);
}
