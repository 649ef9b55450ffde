/*
 * Copies the stores' captions and names from the service's table into rows built once, on the
 * first call.
 */
#include "CoreOnly.h"

#include "StoreCatalogueNames.h"

#include "StoreNames.h"

namespace commands {

const std::array<StoreCatalogueName, kStoreCount>& StoreCatalogueNames() {
    // Tables of different length stop the build, so the loop below stays within both.
    static_assert(certservice::storage::kStoreNames.size() == kStoreCount);
    static const std::array<StoreCatalogueName, kStoreCount> names = [] {
        std::array<StoreCatalogueName, kStoreCount> rows{};
        for (std::size_t i = 0; i < kStoreCount; ++i) {
            rows[i] = {certservice::storage::kStoreNames[i].caption, certservice::storage::kStoreNames[i].name};
        }
        return rows;
    }();
    return names;
}

}  // namespace commands
