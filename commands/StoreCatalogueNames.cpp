#include "CoreOnly.h"

#include "StoreCatalogueNames.h"

namespace commands {

const std::array<StoreCatalogueName, kStoreCount>& StoreCatalogueNames() {
    static constexpr std::array<StoreCatalogueName, kStoreCount> names{{
        {u"Pessoal", u"My"},
        {u"Outras Pessoas", u"AddressBook"},
        {u"Autoridades de Certificação Intermediárias", u"CA"},
        {u"Autoridades de Certificação Raiz Confiáveis", u"Root"},
    }};
    return names;
}

}  // namespace commands
