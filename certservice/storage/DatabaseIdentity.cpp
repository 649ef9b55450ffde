#include "DatabaseIdentity.h"

#include "CertServiceError.h"
#include "StoreKey.h"

#include <QFile>

#include <sys/stat.h>

namespace certservice::storage {

namespace {

std::int64_t IntegerPragma(Database& db, const char* pragma) {
    Statement query = db.Prepare(pragma);
    return query.Step() ? query.Integer(0) : 0;
}

// Versions of the schema written before the id was set.
bool IsChancelaBeforeTheId(Database& db) {
    const std::int64_t version = IntegerPragma(db, "PRAGMA user_version");
    if (version < 1 || version > 2) {
        return false;
    }
    Statement tables = db.Prepare(R"sql(
        SELECT count(*) FROM sqlite_schema
        WHERE type = 'table' AND name IN ('store', 'certificate', 'certificate_property', 'private_key'))sql");
    return tables.Step() && tables.Integer(0) == 4;
}

[[noreturn]] void RefuseForeign(const QString& path) {
    throw CertServiceError(ErrorKind::Store, QStringLiteral("O arquivo \"%1\" é um banco de dados de outro programa, não um "
                                          "repositório do Chancela; ele não foi alterado. Mova-o para outro "
                                          "lugar para começar um repositório novo.")
                               .arg(path));
}

}  // namespace

void RefuseEmptyDatabaseBesideStoreKey(const QString& databasePath) {
    struct stat database {};
    struct stat key {};
    if (::stat(QFile::encodeName(databasePath).constData(), &database) != 0 || database.st_size != 0) {
        return;
    }
    if (::lstat(QFile::encodeName(StoreKeyPath()).constData(), &key) != 0) {
        return;
    }
    throw CertServiceError(ErrorKind::Store, QStringLiteral("O repositório de certificados em \"%1\" está vazio, mas a chave do "
                                          "repositório em \"%2\" existe: o banco de dados com as chaves "
                                          "privadas pode ter sido perdido. Restaure-o de uma cópia de "
                                          "segurança; o arquivo vazio não foi alterado.")
                               .arg(databasePath, StoreKeyPath()));
}

namespace {

void RequireChancelaDatabaseIn(Database& db) {
    const std::int64_t id = IntegerPragma(db, "PRAGMA application_id");
    if (id == kChancelaApplicationId) {
        return;
    }
    if (id != 0) {
        RefuseForeign(db.path());
    }
    if (IntegerPragma(db, "SELECT count(*) FROM sqlite_schema") == 0 || IsChancelaBeforeTheId(db)) {
        return;  // new, or ours from before the id: the migration sets it
    }
    RefuseForeign(db.path());
}

}  // namespace

void RequireChancelaDatabase(Database& db) {
    // One snapshot for every check: another instance may be creating the
    // schema of a new database meanwhile, and the id read before its commit
    // with the tables read after it would look like another program's file.
    db.Execute("BEGIN");
    try {
        RequireChancelaDatabaseIn(db);
    } catch (...) {
        sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    db.Execute("COMMIT");
}

}  // namespace certservice::storage
