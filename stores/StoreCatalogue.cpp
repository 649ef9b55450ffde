/*
 * Ties each store's caption and system name to form members through member pointers, so one table
 * serves whichever form is passed in. Lookups by position or by list widget return pointers into
 * the same static array, which lets callers compare entries by address.
 */
#include "StoreCatalogue.h"

#include "Unit1.h"

#include <QListWidget>

const std::array<StoreCatalogueEntry, 4>& StoreCatalogue() {
    // The order counts: ImportarArquivo offers row 0 for a PFX, and btnExportarClick writes a PFX
    // for row 0 only.
    static const std::array<StoreCatalogueEntry, 4> catalogue{{
        {u"Pessoal", u"My", &TForm1::TabSheet1, &TForm1::lstPessoal, &TForm1::popAssinatura},
        {u"Outras Pessoas", u"AddressBook", &TForm1::TabSheet2, &TForm1::lstOutras,
         &TForm1::PopEnvelope},
        {u"Autoridades de Certificação Intermediárias", u"CA", &TForm1::TabSheet3,
         &TForm1::lstIntermediarias, nullptr},
        {u"Autoridades de Certificação Raiz Confiáveis", u"Root", &TForm1::TabSheet4,
         &TForm1::lstRaiz, nullptr},
    }};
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
        if (list != nullptr && static_cast<const QObject*>(form.*entry.list) == list) {
            return &entry;
        }
    }
    return nullptr;
}
