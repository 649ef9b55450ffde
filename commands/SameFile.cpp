/*
 * Compares two names by device and inode when stat reads both, and by absolute path otherwise.
 */
#include "CoreOnly.h"

#include "SameFile.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace commands {

bool SameFile(const QString& one, const QString& other) {
    struct stat first {};
    struct stat second {};
    if (::stat(QFile::encodeName(one).constData(), &first) == 0 &&
        ::stat(QFile::encodeName(other).constData(), &second) == 0) {
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    }
    // Links are not resolved here: only the absolute spelling of the names counts.
    return QFileInfo(one).absoluteFilePath() == QFileInfo(other).absoluteFilePath();
}

}  // namespace commands
