#pragma once

// A thin owner of the SQLite C API: one connection, prepared statements that
// finalize themselves, and a write transaction that rolls back unless
// committed. Every failure becomes a CertServiceError with SQLite's message
// as the detail.

#include <sqlite3.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <string_view>

namespace certservice::storage {

// How long a connection waits for another's lock (another thread's, another
// process's) before it gives up: SQLite's busy timeout, and the wait to
// switch a new database to WAL.
inline constexpr int kBusyTimeoutMs = 5000;

class Statement;

class Database {
public:
    // Opens an existing file read-write (never creates one: the caller makes
    // the file with the permissions it wants first). The connection takes no
    // lock of its own: one thread at a time uses it.
    static Database Open(const QString& path);

    sqlite3* handle() const noexcept { return db_.get(); }
    const QString& path() const noexcept { return path_; }

    // Runs SQL without results (several statements allowed).
    void Execute(const char* sql);
    Statement Prepare(std::string_view sql);
    int Changes() const noexcept { return sqlite3_changes(db_.get()); }
    std::int64_t LastInsertId() const noexcept { return sqlite3_last_insert_rowid(db_.get()); }

    // Throws the service error for a failed call with this message; SQLite's
    // reason goes into the detail.
    [[noreturn]] void Fail(const QString& message) const;
    // Throws the service error for a failed call, naming the database file
    // and saying why it failed (damaged, not a database, disk full, ...).
    [[noreturn]] void FailAccess() const;
    [[noreturn]] void FailAccess(int extendedCode, const QString& detail) const;

private:
    struct Closer {
        void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
    };
    Database(std::unique_ptr<sqlite3, Closer> db, QString path);

    std::unique_ptr<sqlite3, Closer> db_;
    QString path_;
};

class Statement {
public:
    Statement(const Database& database, sqlite3_stmt* statement) noexcept;

    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, const QByteArray& blob);
    Statement& Bind(int index, const QString& text);

    // Steps once: true while there is a row to read, false when done.
    bool Step();
    // Steps to the end of a statement that gives no rows.
    void Run();
    void Reset();

    std::int64_t Integer(int column) const noexcept;
    // Copies a blob column (empty for NULL).
    QByteArray Blob(int column) const;
    // A text column (UTF-8), empty for NULL.
    QString Text(int column) const;
    // A blob column without a copy, valid until the next Step or Reset.
    const unsigned char* BlobData(int column) const noexcept;
    int BlobSize(int column) const noexcept;
    bool IsNull(int column) const noexcept;

private:
    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
    };
    const Database* database_;
    std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
};

// BEGIN IMMEDIATE at construction, so a writer waits for another writer up
// front instead of failing half way; ROLLBACK in the destructor unless
// Commit() ran.
class WriteTransaction {
public:
    explicit WriteTransaction(Database& database);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    void Commit();

private:
    Database& database_;
    bool open_ = true;
};

}  // namespace certservice::storage
