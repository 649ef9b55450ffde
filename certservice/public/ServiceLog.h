#pragma once

// The program's log: the category "chancela", written to standard error and
// to $XDG_STATE_HOME/chancela/chancela.log (default ~/.local/state; folder
// 0700, file 0600, never through a symbolic link). The file is kept small:
// past 1 MiB it moves to chancela.log.1 and a new one begins. Qt Core only,
// for the window and a command-line tool alike.
//
// Nothing secret is ever logged: no password, no key, no file content. A
// CertServiceError's message and detail are safe by their contract.

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(chancelaLog)

namespace certservice {

// Where the log file goes for the current environment.
QString LogFilePath();

// From now on every Qt message of the process (of any category) is written
// to standard error and appended to the log file, from any thread. Call once
// at start, after Qt Test's own handler where there is one (it is replaced).
void InstallLog();

// Logs a failure that was shown to the user: the text shown and the reason
// the libraries gave (OpenSSL's, SQLite's, the system's), which the box
// leaves out.
void LogFailure(const QString& shown, const QString& reason);

}  // namespace certservice
