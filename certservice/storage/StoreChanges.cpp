/*
 * Builds and compares snapshots that tell a reader whether what it read from the stores still
 * holds. A snapshot joins the process-wide commit counter, the database path and connection,
 * SQLite's data_version, and a byte string made from the certificate rows. The reader keeps the
 * snapshot with its data, takes another later and passes both to StoresUnchanged. The counter is
 * the only state shared between threads, hence atomic.
 */
#include "StoreChanges.h"

#include "StoreConnection.h"

#include <atomic>

namespace certservice::storage {

namespace {

std::atomic<std::uint64_t> generation{0};

}  // namespace

void NoteStoresChanged() {
    generation.fetch_add(1, std::memory_order_acq_rel);
}

StoresVersion CurrentStoresVersion(const QStringList& storeNames) {
    StoresVersion version;
    // Read before the rows: a commit noted in between leaves an old counter beside new rows, so
    // the next comparison fails and costs one extra read instead of hiding the change.
    version.generation = generation.load(std::memory_order_acquire);
    WithConnection([&](Database& db) {
        version.database = db.path();
        version.connection = db.handle();
        Statement dataVersion = db.Prepare("PRAGMA data_version");
        dataVersion.Step();
        version.dataVersion = dataVersion.Integer(0);
        // The (store_id, sha1) index covers this query: no certificate is read.
        Statement rows = db.Prepare(R"sql(
            SELECT c.id, c.sha1 FROM certificate AS c
            WHERE c.store_id = (SELECT id FROM store WHERE name = ?1)
            ORDER BY c.sha1)sql");
        for (const QString& name : storeNames) {
            rows.Bind(1, name);
            std::int64_t count = 0;
            for (; rows.Step(); ++count) {
                const std::int64_t id = rows.Integer(0);
                version.rows.append(reinterpret_cast<const char*>(&id), sizeof id);
                version.rows.append(reinterpret_cast<const char*>(rows.BlobData(1)), rows.BlobSize(1));
            }
            rows.Reset();
            // The count is written for an empty store too, so each requested name leaves its mark.
            version.rows.append(reinterpret_cast<const char*>(&count), sizeof count);  // where one store ends
        }
    });
    return version;
}

bool StoresUnchanged(const StoresVersion& earlier, const StoresVersion& now) {
    return earlier.database == now.database && earlier.generation == now.generation && earlier.rows == now.rows &&
           (earlier.connection != now.connection || earlier.dataVersion == now.dataVersion);
}

}  // namespace certservice::storage
