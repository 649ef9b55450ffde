#pragma once

// Appends lines to the log file, safely beside another instance doing the
// same: the folder is locked while the file is rotated and written.

#include <QByteArray>
#include <QString>

namespace certservice::log {

// Bytes past which the file moves to chancela.log.1.
constexpr qint64 kLogFileCap = 1024 * 1024;

// $XDG_STATE_HOME/chancela (an absolute XDG_STATE_HOME, else
// ~/.local/state/chancela).
QString LogFolder();

// Appends the bytes (whole lines) to chancela.log below folder. Never
// throws; false, with the system's reason in failure, when the file could
// not be written.
bool AppendToLogFile(const QString& folder, const QByteArray& lines, QString& failure);

}  // namespace certservice::log
