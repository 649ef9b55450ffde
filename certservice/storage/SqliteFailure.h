#pragma once

// Why a store database call failed, in words a user can act on: SQLite's
// extended result code, and the system's error where SQLite passed one on.

#include <QString>

namespace certservice::storage {

// A short Portuguese reason ("o arquivo está danificado", "o disco está
// cheio", ...), or an empty string when the code says nothing more useful
// than that the call failed.
QString SqliteFailureReason(int extendedCode, int systemError);

// "<what failed> em "<path>": <reason>." — or without the reason when there
// is none. `what` is the start of the sentence, such as "Falha ao acessar o
// repositório de certificados".
QString SqliteFailureMessage(const QString& what, const QString& path, int extendedCode, int systemError);

}  // namespace certservice::storage
