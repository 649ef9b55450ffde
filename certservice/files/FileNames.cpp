/*
 * Tells whether a path is already occupied and whether an input and an output are one file, by
 * device and inode or, if either can't be examined, by absolute path.
 */
#include "FileNames.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace certservice {

bool NameIsTaken(const QString& fileName) {
    struct stat status {};
    // A link counts as taken even when its target is gone.
    return ::lstat(QFile::encodeName(fileName).constData(), &status) == 0;
}

bool SameFile(const QString& input, const QString& output) {
    struct stat read {};
    struct stat written {};
    // Only the input's link is followed, so an output link pointing at the input counts as a
    // different file.
    if (::stat(QFile::encodeName(input).constData(), &read) == 0 &&
        ::lstat(QFile::encodeName(output).constData(), &written) == 0) {
        return read.st_dev == written.st_dev && read.st_ino == written.st_ino;
    }
    return QFileInfo(input).absoluteFilePath() == QFileInfo(output).absoluteFilePath();
}

}  // namespace certservice
