#pragma once

// The four stores of the current user, in the order of the window's
// catalogue, with the captions the user knows them by: what the service
// names when it says which stores it searched.

#include <array>

namespace certservice::storage {

struct StoreName {
    const char16_t* name;     // "My"
    const char16_t* caption;  // "Pessoal"
};

inline constexpr std::array<StoreName, 4> kStoreNames{{
    {u"My", u"Pessoal"},
    {u"AddressBook", u"Outras Pessoas"},
    {u"CA", u"Autoridades de Certificação Intermediárias"},
    {u"Root", u"Autoridades de Certificação Raiz Confiáveis"},
}};

}  // namespace certservice::storage
