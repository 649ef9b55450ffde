#pragma once

// Whether two names lead to one file: a command refuses to write its output
// over its own input, which would replace the user's only copy.

#include <QString>

namespace commands {

// True when both names lead to the same file: where both exist, the same
// file on disk, whatever links, letter case (on a file system that ignores
// it) or mounts lead there; else the same absolute name, the file the
// output would be written as.
bool SameFile(const QString& one, const QString& other);

}  // namespace commands
