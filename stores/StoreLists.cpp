// Loading a store into its list, and the way back from a list position to
// the certificate behind it.

#include "Unit1.h"

#include "StoreCatalogue.h"

#include "ListStore.h"

#include <QComboBox>
#include <QListWidget>
#include <QStringList>
#include <QTabWidget>

#include <algorithm>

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
    const commands::ListStoreResult listed = commands::ListStore(
        entry->storeName.toString(), StoreOpenMode::MaximumAllowed | StoreOpenMode::ExistingOnly);
    PreencherLista(*(this->*entry->list), listed.certificates);
}

void TForm1::PreencherLista(QListWidget& items, const std::shared_ptr<ICertificates>& certificates) {
    const int count = certificates->Count();
    // Position p of the list is item p + 1 of the collection. The lines are
    // gathered first and handed to the list at once: one insertion instead
    // of one per certificate, and a failure on the way leaves the list as
    // it was.
    QStringList lines;
    lines.reserve(std::max(count, 0));
    for (int i = 1; i <= count; ++i) {
        lines.append(As<ICertificate2>(certificates->Item(i))->GetInfo(CertInfo::SubjectSimpleName));
    }
    items.clear();
    items.addItems(lines);
}

commands::SelectedCertificate TForm1::CertificadoSelecionado(const QString& storeName, int mode, int position) {
    return commands::CertificadoSelecionado(storeName, mode, position);
}
