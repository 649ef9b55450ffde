/*
 * Joins the command layer's store names to the window's widgets in one table, which both lookups
 * search. The widgets are held as pointers to members of TForm1, so the table can be built without
 * a form and is applied to one with form.*entry.list.
 */
#include "StoreCatalogue.h"

#include "Unit1.h"

#include <QListWidget>

namespace {

struct Widgets {
    QWidget* TForm1::*tab;
    QListWidget* TForm1::*list;
    QMenu* TForm1::*popup;
};

// Row for row with commands::StoreCatalogueNames().
constexpr std::array<Widgets, commands::kStoreCount> kWidgets{{
    {&TForm1::TabSheet1, &TForm1::lstPessoal, &TForm1::popAssinatura},
    {&TForm1::TabSheet2, &TForm1::lstOutras, &TForm1::PopEnvelope},
    {&TForm1::TabSheet3, &TForm1::lstIntermediarias, nullptr},
    {&TForm1::TabSheet4, &TForm1::lstRaiz, nullptr},
}};

}  // namespace

const std::array<StoreCatalogueEntry, commands::kStoreCount>& StoreCatalogue() {
    // Built once, on the first call; the entries then stay at the same address, so the pointers
    // the lookups return remain valid.
    static const std::array<StoreCatalogueEntry, commands::kStoreCount> catalogue = [] {
        std::array<StoreCatalogueEntry, commands::kStoreCount> rows{};
        const auto& names = commands::StoreCatalogueNames();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            rows[i] = {names[i].caption, names[i].storeName, kWidgets[i].tab, kWidgets[i].list,
                       kWidgets[i].popup};
        }
        return rows;
    }();
    return catalogue;
}

const StoreCatalogueEntry* CatalogueEntryAt(int index) {
    const auto& catalogue = StoreCatalogue();
    if (index < 0 || static_cast<std::size_t>(index) >= catalogue.size()) {
        return nullptr;
    }
    return &catalogue[static_cast<std::size_t>(index)];
}

const StoreCatalogueEntry* CatalogueEntryOfList(const TForm1& form, const QObject* list) {
    for (const StoreCatalogueEntry& entry : StoreCatalogue()) {
        // A null list is refused before comparing, so it can never match a list member that is
        // itself null.
        if (list != nullptr && static_cast<const QObject*>(form.*entry.list) == list) {
            return &entry;
        }
    }
    return nullptr;
}
