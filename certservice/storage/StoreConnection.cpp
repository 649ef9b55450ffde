#include "StoreConnection.h"

#include "CertServiceError.h"
#include "DatabaseIdentity.h"
#include "KeyVault.h"
#include "PrivateFiles.h"
#include "Schema.h"
#include "ServiceEnvironment.h"
#include "StoreKey.h"
#include "WalMode.h"

#include <cstdint>
#include <mutex>
#include <optional>

namespace certservice::storage {

namespace {

struct ThreadConnection {
    std::optional<Database> database;
    std::uint64_t generation = 0;  // of the paths it was opened at
    int uses = 0;                  // ConnectionUse objects alive on this thread
};

// Closed by its destructor when the thread ends.
thread_local ThreadConnection thisThread;

void Configure(Database& db) {
    // Defensive mode and an untrusted schema: a tampered database file cannot
    // make SQL functions or virtual tables run from its schema.
    if (sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK) {
        db.Fail(QStringLiteral("Falha ao configurar o repositório de certificados em \"%1\".").arg(db.path()));
    }
    sqlite3_busy_timeout(db.handle(), kBusyTimeoutMs);
    db.Execute("PRAGMA trusted_schema = OFF; PRAGMA foreign_keys = ON;");
    // Before the first write: another program's file is left as it is.
    RequireChancelaDatabase(db);
    // WAL with FULL sync: a commit is on disk when it returns, and a kill at
    // any moment leaves the last committed state. Readers never block the
    // writer of another instance.
    SwitchToWal(db);
    db.Execute("PRAGMA synchronous = FULL;");
}

Database OpenAtCurrentPaths() {
    // From the first connection on, the thread that changes the paths lets
    // go of its own at once.
    static std::once_flag listening;
    std::call_once(listening, [] { WhenPathsChange(&CloseThisThreadsConnection); });
    const QString folder = CurrentPaths().dataFolder;
    EnsurePrivateFolder(folder, FolderUse::StoreData);
    const QString path = DatabasePath();
    const bool made = CreatePrivateFile(path);  // SQLite itself would make it 0644
    for (const char* suffix : {"", "-wal", "-shm"}) {
        CheckDatabaseFile(path + QLatin1String(suffix));
    }
    if (!made) {
        RefuseEmptyDatabaseBesideStoreKey(path);
    }
    RemoveStoreKeyLeftovers();
    Database db = Database::Open(path);
    Configure(db);
    Migrate(db);
    ResealOldKeys(db);
    return db;
}

// The caller's PathsScope fixes the place: the connection opens there, and
// one opened at other paths is closed first.
Database& OpenOrReuse(const PathsScope& paths) {
    ThreadConnection& mine = thisThread;
    if (mine.uses == 0) {
        if (mine.database && mine.generation != paths.generation()) {
            mine.database.reset();
        }
        if (!mine.database) {
            mine.database.emplace(OpenAtCurrentPaths());
            mine.generation = paths.generation();
        }
    }
    ++mine.uses;
    return *mine.database;
}

}  // namespace

void CloseThisThreadsConnection() {
    if (thisThread.uses == 0) {
        thisThread.database.reset();
    }
}

namespace detail {

ConnectionUse::ConnectionUse() : database_(OpenOrReuse(paths_)) {}

ConnectionUse::~ConnectionUse() {
    --thisThread.uses;
}

}  // namespace detail

QString DatabasePath() {
    return CurrentPaths().dataFolder + QStringLiteral("/stores.sqlite");
}

}  // namespace certservice::storage
