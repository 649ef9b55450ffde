#pragma once

// The four stores of the current user, in the order of the window's
// catalogue, with the captions the user knows them by: what the service
// names when it says which stores it searched. Code that means one store
// names it by its constant here, never by a literal of its own.

#include <QStringView>

#include <array>

namespace certservice::storage {

inline constexpr QStringView kMyStore = u"My";
inline constexpr QStringView kAddressBookStore = u"AddressBook";
inline constexpr QStringView kCaStore = u"CA";
inline constexpr QStringView kRootStore = u"Root";

struct StoreName {
    QStringView name;     // "My"
    QStringView caption;  // "Pessoal"
};

inline constexpr std::array<StoreName, 4> kStoreNames{{
    {kMyStore, u"Pessoal"},
    {kAddressBookStore, u"Outras Pessoas"},
    {kCaStore, u"Autoridades de Certificação Intermediárias"},
    {kRootStore, u"Autoridades de Certificação Raiz Confiáveis"},
}};

}  // namespace certservice::storage
