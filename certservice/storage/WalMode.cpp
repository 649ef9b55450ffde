#include "WalMode.h"

#include "CertServiceError.h"

#include <QDeadlineTimer>
#include <QThread>

#include <cstring>

namespace certservice::storage {

namespace {

enum class Attempt { Done, Held, NotWal };

// One try, with SQLite's result code kept rather than thrown, so that the
// caller can tell a held lock from a lasting fault.
Attempt TrySetWal(Database& db, int& code) {
    sqlite3_stmt* raw = nullptr;
    code = sqlite3_prepare_v2(db.handle(), "PRAGMA journal_mode = WAL", -1, &raw, nullptr);
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw, &sqlite3_finalize);
    if (code == SQLITE_OK) {
        code = sqlite3_step(statement.get());
    }
    if (code == SQLITE_ROW) {
        const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
        code = SQLITE_OK;
        return mode != nullptr && std::strcmp(mode, "wal") == 0 ? Attempt::Done : Attempt::NotWal;
    }
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? Attempt::Held : Attempt::NotWal;
}

// The mode is kept in the file: a database already in WAL needs no switch,
// which would take a lock on every opening. Any failure here is left to the
// switch, which reports it.
bool AlreadyWal(Database& db) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.handle(), "PRAGMA journal_mode", -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return false;
    }
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw, &sqlite3_finalize);
    if (sqlite3_step(statement.get()) != SQLITE_ROW) {
        return false;
    }
    const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
    return mode != nullptr && std::strcmp(mode, "wal") == 0;
}

}  // namespace

void SwitchToWal(Database& db, const WalRetryPause& pause) {
    if (AlreadyWal(db)) {
        return;
    }
    QDeadlineTimer deadline(kBusyTimeoutMs);
    for (;;) {
        int code = SQLITE_OK;
        const Attempt attempt = TrySetWal(db, code);
        if (attempt == Attempt::Done) {
            return;
        }
        if (code != SQLITE_OK && (attempt != Attempt::Held || deadline.hasExpired())) {
            db.FailAccess(code, QStringLiteral("%1 (%2) in: PRAGMA journal_mode = WAL")
                                    .arg(QString::fromUtf8(sqlite3_errmsg(db.handle())))
                                    .arg(code));
        }
        if (code == SQLITE_OK) {
            // SQLite answered with the old mode instead of an error: it
            // could not change it, which happens only while another
            // connection is in the middle of opening the file.
            if (deadline.hasExpired()) {
                db.Fail(QStringLiteral("O repositório de certificados em \"%1\" não pôde usar o modo WAL.")
                            .arg(db.path()));
            }
        }
        if (pause) {
            pause();
        } else {
            QThread::msleep(10);
        }
    }
}

}  // namespace certservice::storage
