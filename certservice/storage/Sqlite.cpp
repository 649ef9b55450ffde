/*
 * Wraps the SQLite C API so that failed calls surface as CertServiceError, apart from the rollback
 * in a destructor. Database::Open yields the connection, Prepare hands out Statements, and these
 * are bound, stepped and read column by column. A Statement reports its errors through the
 * Database it came from, whose address it keeps, so that object must stay in place while the
 * statement is in use. WriteTransaction brackets a group of writes and has to be committed
 * explicitly, or its destructor undoes them.
 */
#include "Sqlite.h"

#include "CertServiceError.h"
#include "SqliteFailure.h"

namespace certservice::storage {

namespace {

const QString kAccessFailure = QStringLiteral("Falha ao acessar o repositório de certificados");

// SQLite's own text, with its extended code, for the detail.
QString SqliteDetail(sqlite3* db, int code) {
    // When SQLite could not even allocate a connection there is no handle to ask, so the text
    // comes from the code alone.
    const char* text = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(text)).arg(code);
}

}  // namespace

Database::Database(std::unique_ptr<sqlite3, Closer> db, QString path)
    : db_(std::move(db)), path_(std::move(path)) {}

Database Database::Open(const QString& path) {
    sqlite3* raw = nullptr;
    const QByteArray file = path.toUtf8();
    // No mutex of SQLite's own around every call: a connection is only ever
    // used by the thread that opened it (StoreConnection.h), and a listing
    // makes several calls per certificate.
    const int rc = sqlite3_open_v2(file.constData(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_EXRESCODE |
                                       SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    // SQLite usually hands back a handle even when opening fails, and it must still be closed.
    // Taking ownership before testing rc does that on the throwing path too, while raw stays valid
    // for the error text.
    std::unique_ptr<sqlite3, Closer> db(raw);
    if (rc != SQLITE_OK) {
        const QString what = QStringLiteral("Não foi possível abrir o repositório de certificados");
        throw CertServiceError(ErrorKind::Store, SqliteFailureMessage(what, path, rc, raw ? sqlite3_system_errno(raw) : 0),
                               SqliteDetail(raw, rc));
    }
    return Database(std::move(db), path);
}

void Database::Fail(const QString& message) const {
    throw CertServiceError(ErrorKind::Store, message, SqliteDetail(db_.get(), sqlite3_extended_errcode(db_.get())));
}

void Database::FailAccess(int code, const QString& detail) const {
    throw CertServiceError(ErrorKind::Store, SqliteFailureMessage(kAccessFailure, path_, code, sqlite3_system_errno(db_.get())),
                           detail);
}

// Reads the connection's last error, so it must follow the failed call directly; another SQLite
// call in between could replace the code and message.
void Database::FailAccess() const {
    const int code = sqlite3_extended_errcode(db_.get());
    FailAccess(code, SqliteDetail(db_.get(), code));
}

// sqlite3_exec stops at the first statement that fails, and the ones before it keep their effect
// unless a transaction surrounds them, as in Migrate.
void Database::Execute(const char* sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db_.get(), sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString detail = QStringLiteral("%1 (%2)")
                                   .arg(QString::fromUtf8(error ? error : sqlite3_errmsg(db_.get())))
                                   .arg(sqlite3_extended_errcode(db_.get()));
        // The message buffer belongs to SQLite's allocator; its text has been copied into detail
        // by now, and FailAccess throws, so it has to be freed here.
        sqlite3_free(error);
        FailAccess(sqlite3_extended_errcode(db_.get()), detail);
    }
}

Statement Database::Prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    // The length is passed because a string_view need not end in a zero byte. Just the first
    // statement in the text is compiled, since no tail pointer is requested; use Execute for
    // several.
    if (sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &statement, nullptr) !=
        SQLITE_OK) {
        FailAccess();
    }
    return Statement(*this, statement);
}

Statement::Statement(const Database& database, sqlite3_stmt* statement) noexcept
    : database_(&database), statement_(statement) {}

// Parameter indexes start at 1, whereas the column indexes of the readers below start at 0. A
// statement that has been stepped needs Reset before it is bound again, otherwise SQLite refuses
// the call.
Statement& Statement::Bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(statement_.get(), index, value) != SQLITE_OK) {
        database_->FailAccess();
    }
    return *this;
}

Statement& Statement::Bind(int index, const QByteArray& blob) {
    // SQLite copies the bytes, so a temporary argument is safe.
    if (sqlite3_bind_blob64(statement_.get(), index, blob.constData(),
                            static_cast<sqlite3_uint64>(blob.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
        database_->FailAccess();
    }
    return *this;
}

Statement& Statement::Bind(int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, needed because utf8 is destroyed on return,
    // before the statement is stepped.
    if (sqlite3_bind_text64(statement_.get(), index, utf8.constData(),
                            static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT,
                            SQLITE_UTF8) != SQLITE_OK) {
        database_->FailAccess();
    }
    return *this;
}

bool Statement::Step() {
    const int rc = sqlite3_step(statement_.get());
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // Open turned extended result codes on, so rc already carries the precise cause. The SQL is
    // added to the detail, with simplified() folding multi-line text into one line.
    const QString detail = QStringLiteral("%1 (%2) in: %3")
                               .arg(QString::fromUtf8(sqlite3_errmsg(database_->handle())))
                               .arg(rc)
                               .arg(QString::fromUtf8(sqlite3_sql(statement_.get())).simplified());
    database_->FailAccess(rc, detail);
}

void Statement::Run() {
    while (Step()) {
    }
}

void Statement::Reset() {
    // The result is ignored because it repeats the failure of the last step, which Step has
    // already thrown. Clearing the bindings turns the parameters to NULL, so a value left unbound
    // in the next round can't carry over from the previous one.
    sqlite3_reset(statement_.get());
    sqlite3_clear_bindings(statement_.get());
}

std::int64_t Statement::Integer(int column) const noexcept {
    // NULL reads as 0 here; IsNull tells the two apart.
    return sqlite3_column_int64(statement_.get(), column);
}

QByteArray Statement::Blob(int column) const {
    const void* data = sqlite3_column_blob(statement_.get(), column);
    const int size = sqlite3_column_bytes(statement_.get(), column);
    return QByteArray(static_cast<const char*>(data), size);
}

QString Statement::Text(int column) const {
    // Fetch the text before its size: this call may convert the value to UTF-8, and the byte count
    // must be that of the converted text.
    const unsigned char* text = sqlite3_column_text(statement_.get(), column);
    const int size = sqlite3_column_bytes(statement_.get(), column);
    return QString::fromUtf8(reinterpret_cast<const char*>(text), size);
}

const unsigned char* Statement::BlobData(int column) const noexcept {
    // The pointer is null for a zero-length blob as well as for NULL, so go by BlobSize before
    // reading through it.
    return static_cast<const unsigned char*>(sqlite3_column_blob(statement_.get(), column));
}

int Statement::BlobSize(int column) const noexcept {
    return sqlite3_column_bytes(statement_.get(), column);
}

bool Statement::IsNull(int column) const noexcept {
    // Call this before reading the column as another type, because SQLite leaves the reported type
    // undefined after a conversion.
    return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
}

WriteTransaction::WriteTransaction(Database& database) : database_(database) {
    // The write lock is held from here on, so what the caller reads inside the transaction can't
    // be changed by another writer before Commit; Migrate rereads user_version for that reason. If
    // this throws, the destructor does not run and no ROLLBACK is sent.
    database_.Prepare("BEGIN IMMEDIATE").Run();
}

WriteTransaction::~WriteTransaction() {
    if (open_) {
        // Nothing to report from a destructor: a failed rollback leaves the
        // transaction for SQLite to undo when the connection closes.
        sqlite3_exec(database_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void WriteTransaction::Commit() {
    database_.Prepare("COMMIT").Run();
    // Cleared after COMMIT has succeeded: if it throws, for example because the database is busy,
    // open_ is still true and the destructor rolls back.
    open_ = false;
}

}  // namespace certservice::storage
