#include "StoreConnection.h"

#include "CertServiceError.h"
#include "PrivateFiles.h"
#include "Schema.h"
#include "ServiceEnvironment.h"

#include <QDeadlineTimer>
#include <QThread>

#include <optional>

namespace certservice::storage {

namespace {

std::optional<Database> connection;

bool SetWalMode(Database& db) {
    Statement journal = db.Prepare("PRAGMA journal_mode = WAL");
    return journal.Step() && journal.Blob(0) == "wal";
}

// Leaving the rollback journal needs the database to itself, and SQLite
// does not wait for that with the busy timeout: when another instance is
// opening the new database at the same moment, try again for a while.
void SwitchToWal(Database& db) {
    QDeadlineTimer deadline(5000);
    for (;;) {
        try {
            if (SetWalMode(db)) {
                return;
            }
        } catch (const CertServiceError&) {
            if (deadline.hasExpired()) {
                throw;
            }
        }
        if (deadline.hasExpired()) {
            db.Fail(QStringLiteral("O repositório de certificados em \"%1\" não pôde usar o modo WAL.").arg(db.path()));
        }
        QThread::msleep(10);
    }
}

void Configure(Database& db) {
    // Defensive mode and an untrusted schema: a tampered database file cannot
    // make SQL functions or virtual tables run from its schema.
    if (sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK) {
        db.Fail(QStringLiteral("Falha ao configurar o repositório de certificados em \"%1\".").arg(db.path()));
    }
    sqlite3_busy_timeout(db.handle(), 5000);
    db.Execute("PRAGMA trusted_schema = OFF; PRAGMA foreign_keys = ON;");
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
    CreatePrivateFile(path);  // SQLite itself would make it 0644
    for (const char* suffix : {"", "-wal", "-shm"}) {
        CheckDatabaseFile(path + QLatin1String(suffix));
    }
    Database db = Database::Open(path);
    Configure(db);
    Migrate(db);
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
