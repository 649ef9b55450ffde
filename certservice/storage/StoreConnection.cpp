#include "StoreConnection.h"

#include "CertServiceError.h"
#include "DatabaseIdentity.h"
#include "KeyVault.h"
#include "PrivateFiles.h"
#include "Schema.h"
#include "ServiceEnvironment.h"
#include "StoreKey.h"
#include "WalMode.h"

#include <optional>

namespace certservice::storage {

namespace {

std::optional<Database> connection;

void Configure(Database& db) {
    // Defensive mode and an untrusted schema: a tampered database file cannot
    // make SQL functions or virtual tables run from its schema.
    if (sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK) {
        db.Fail(QStringLiteral("Falha ao configurar o repositório de certificados em \"%1\".").arg(db.path()));
    }
    sqlite3_busy_timeout(db.handle(), 5000);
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

}  // namespace

std::recursive_mutex& ConnectionMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

Database& Connection() {
    if (!connection) {
        connection.emplace(OpenAtCurrentPaths());
    }
    return *connection;
}

void CloseConnection() {
    std::lock_guard lock(ConnectionMutex());
    connection.reset();
}

QString DatabasePath() {
    return CurrentPaths().dataFolder + QStringLiteral("/stores.sqlite");
}

}  // namespace certservice::storage
