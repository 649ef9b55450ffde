/*
 * Turns SQLite result codes into the Portuguese sentence shown to the user. SqliteFailureReason
 * picks a cause, asking SystemErrorReason where the operating system's errno may say more, and
 * SqliteFailureMessage joins it to the failed action and the path. An empty reason means the cause
 * is unknown, and the sentence then ends after the path.
 */
#include "SqliteFailure.h"

#include "SystemError.h"

#include <sqlite3.h>

#include <cerrno>

namespace certservice::storage {

QString SqliteFailureReason(int extendedCode, int systemError) {
    // Exact extended codes are tried first, since the masking below would lose what sets them
    // apart.
    switch (extendedCode) {
    case SQLITE_CANTOPEN_SYMLINK:
        return QStringLiteral("é um link simbólico");
    case SQLITE_CANTOPEN_ISDIR:
        return QStringLiteral("é uma pasta, não um arquivo");
    case SQLITE_READONLY_DIRECTORY:
        return QStringLiteral("a pasta é somente leitura");
    case SQLITE_READONLY_DBMOVED:
        return QStringLiteral("o arquivo foi movido ou apagado enquanto estava aberto");
    default:
        break;
    }
    // The low byte of an extended code is its primary code: SQLITE_IOERR_WRITE is 778, or 10 + 3 *
    // 256, and 778 & 0xff gives 10, SQLITE_IOERR.
    switch (extendedCode & 0xff) {
    case SQLITE_CORRUPT:
        return QStringLiteral("o arquivo está danificado");
    case SQLITE_NOTADB:
        return QStringLiteral("o arquivo não é um banco de dados do Chancela");
    case SQLITE_FULL:
        return QStringLiteral("o disco está cheio");
    case SQLITE_READONLY: {
        const QString system = SystemErrorReason(systemError);
        return system.isEmpty() ? QStringLiteral("o arquivo é somente leitura") : system;
    }
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("está ocupado por outro programa; tente de novo");
    case SQLITE_NOMEM:
        return QStringLiteral("falta memória");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return SystemErrorReason(EACCES);
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN: {
        const QString system = SystemErrorReason(systemError);
        if (!system.isEmpty()) {
            return system;
        }
        // A failed open without a system reason stays unexplained rather than being blamed on the
        // disk.
        return (extendedCode & 0xff) == SQLITE_IOERR ? QStringLiteral("o disco falhou ao ler ou gravar")
                                                     : QString();
    }
    default:
        return {};
    }
}

QString SqliteFailureMessage(const QString& what, const QString& path, int extendedCode, int systemError) {
    const QString reason = SqliteFailureReason(extendedCode, systemError);
    if (reason.isEmpty()) {
        return QStringLiteral("%1 em \"%2\".").arg(what, path);
    }
    // The three texts are replaced in a single pass, so a "%3" inside a path is kept as it is.
    return QStringLiteral("%1 em \"%2\": %3.").arg(what, path, reason);
}

}  // namespace certservice::storage
