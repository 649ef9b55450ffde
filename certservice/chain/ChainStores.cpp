#include "ChainStores.h"

#include "StoreAdmin.h"
#include "StoreNames.h"
#include "storage/StoreChanges.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace certservice {

namespace {

const QString kRoot = storage::kRootStore.toString();
const QString kCa = storage::kCaStore.toString();

// Connections (one per thread) that can have looked since the indexes were
// made; more are rare, and a forgotten one only costs a comparison without
// data_version.
constexpr std::size_t kConnectionsRemembered = 8;

struct Kept {
    std::mutex mutex;
    // One version per connection that found the indexes current, latest
    // last: SQLite's data_version means something only on its own
    // connection.
    std::vector<storage::StoresVersion> confirmed;
    ChainStores stores;
};

Kept& Cache() {
    static Kept kept;
    return kept;
}

bool StillCurrent(const std::vector<storage::StoresVersion>& confirmed, const storage::StoresVersion& now) {
    if (confirmed.empty()) {
        return false;
    }
    const auto sameConnection =
        std::find_if(confirmed.begin(), confirmed.end(),
                     [&](const storage::StoresVersion& version) { return version.connection == now.connection; });
    return storage::StoresUnchanged(sameConnection != confirmed.end() ? *sameConnection : confirmed.back(), now);
}

}  // namespace

ChainStores CurrentChainStores() {
    // Taken before the certificates are read: a change that lands while they
    // are read makes the next look read them again.
    storage::StoresVersion now = storage::CurrentStoresVersion({kRoot, kCa});
    Kept& kept = Cache();
    std::lock_guard lock(kept.mutex);
    if (!StillCurrent(kept.confirmed, now)) {
        kept.stores = ChainStores{std::make_shared<const StoreIndex>(CertificatesInStore(kRoot)),
                                  std::make_shared<const StoreIndex>(CertificatesInStore(kCa))};
        kept.confirmed.clear();
    }
    std::erase_if(kept.confirmed,
                  [&](const storage::StoresVersion& version) { return version.connection == now.connection; });
    if (kept.confirmed.size() == kConnectionsRemembered) {
        kept.confirmed.erase(kept.confirmed.begin());
    }
    kept.confirmed.push_back(std::move(now));
    return kept.stores;
}

}  // namespace certservice
