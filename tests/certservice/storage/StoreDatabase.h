#pragma once

// The store database reached behind the service's back, as another program,
// an older version of Chancela or a damaged disk would leave it.

#include "ServiceEnvironment.h"

#include <sqlite3.h>

#include <QFile>
#include <QString>
#include <QTest>

namespace storetest {

inline QString DatabaseFile() {
    return certservice::CurrentPaths().dataFolder + QStringLiteral("/stores.sqlite");
}

inline QString StoreKeyFile() {
    return certservice::CurrentPaths().configFolder + QStringLiteral("/store.key");
}

// Runs SQL with a connection of its own once the service has let go of its
// connection; false (with a warning) when SQLite refuses it.
inline bool RunSql(const QByteArray& sql) {
    certservice::SetPaths(certservice::CurrentPaths());
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(DatabaseFile()).constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    char* error = nullptr;
    const int result = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
    if (result != SQLITE_OK) {
        qWarning("%s: %s", sql.constData(), error ? error : "");
    }
    sqlite3_free(error);
    sqlite3_close(db);
    return result == SQLITE_OK;
}

// The first column of the first row of a query, as text; empty when none.
inline QString QueryText(const QByteArray& sql) {
    sqlite3* db = nullptr;
    QString value;
    if (sqlite3_open_v2(QFile::encodeName(DatabaseFile()).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return value;
}

// Turns the current store database into one as Chancela wrote it at schema
// version 1 or 2: before the application id and the bound exportable flag.
inline bool MakeSchemaVersion(int version) {
    QByteArray sql = "ALTER TABLE private_key DROP COLUMN binding; PRAGMA application_id = 0; "
                     "PRAGMA user_version = 2;";
    if (version == 1) {
        sql += "ALTER TABLE certificate DROP COLUMN simple_name; PRAGMA user_version = 1;";
    }
    return RunSql(sql);
}

}  // namespace storetest
