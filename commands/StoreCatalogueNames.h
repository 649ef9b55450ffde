#pragma once

// The four stores of the current user by index, in the order of the window's
// combo box, tabs and lists: what each is called and the service's name for
// it. The window pairs each row with its widgets (app/StoreCatalogue.h).

#include <QStringView>

#include <array>
#include <cstddef>

namespace commands {

struct StoreCatalogueName {
    QStringView caption;    // combo item and tab caption
    QStringView storeName;  // the service's store name
};

inline constexpr std::size_t kStoreCount = 4;

const std::array<StoreCatalogueName, kStoreCount>& StoreCatalogueNames();

}  // namespace commands
