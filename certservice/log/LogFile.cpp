/*
 * Appends lines to a log file in the user's state folder and moves the file aside when it would
 * outgrow its cap. AppendToLogFile opens the folder, locks it, opens the file relative to that
 * descriptor, rotates if needed and then writes. Failures come back as false with the reason in
 * the failure text.
 */
#include "LogFile.h"

#include "SystemError.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace certservice::log {

namespace {

constexpr char kFileName[] = "chancela.log";
constexpr char kOldFileName[] = "chancela.log.1";

// Closes a descriptor on every path.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Returns false so that callers can report and leave in one statement; errno is passed by value,
// before building the text can change it.
bool Fail(QString& failure, const QString& what, int error) {
    failure = QStringLiteral("%1: %2").arg(what, SystemErrorText(error));
    return false;
}

// Creates the missing folders of path, each 0700 (what the XDG base
// directory rules ask of the state folder too).
bool MakeFolders(const QString& path, QString& failure) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // lstat counts a link as present, even one that points nowhere. Any lstat error goes on to
    // mkdir, which reports what is wrong.
    if (::lstat(native.constData(), &info) == 0) {
        return true;
    }
    const QString parent = QFileInfo(path).path();
    // Parents come first: with only /home/u present, .local, state and chancela are made in that
    // order. The parent of "/" is "/" itself, which ends the recursion.
    if (parent != path && !MakeFolders(parent, failure)) {
        return false;
    }
    // EEXIST means that something else made the folder after the lstat above.
    if (::mkdir(native.constData(), S_IRWXU) != 0 && errno != EEXIST) {
        return Fail(failure, path, errno);
    }
    return true;
}

// The log folder itself, opened without following a link: the user's own,
// and made 0700 if it was wider.
bool OpenFolder(const QString& folder, Descriptor& opened, QString& failure) {
    if (!MakeFolders(folder, failure)) {
        return false;
    }
    opened.fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (opened.fd < 0) {
        return Fail(failure, folder, errno);
    }
    // The checks use the descriptor, so they hold for the folder that was opened even if the path
    // is replaced meanwhile.
    struct stat info {};
    if (::fstat(opened.fd, &info) != 0) {
        return Fail(failure, folder, errno);
    }
    if (info.st_uid != ::geteuid()) {
        failure = QStringLiteral("%1: pertence a outro usuário").arg(folder);
        return false;
    }
    if ((info.st_mode & 07777) != S_IRWXU && ::fchmod(opened.fd, S_IRWXU) != 0) {
        return Fail(failure, folder, errno);
    }
    return true;
}

// chancela.log in the folder, for appending; a link in its place is refused
// (O_NOFOLLOW fails with ELOOP).
bool OpenFile(int folder, const QString& path, Descriptor& opened, QString& failure) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a reader; one with a reader opens
    // and is refused by the S_ISREG check.
    opened.fd = ::openat(folder, kFileName, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                         S_IRUSR | S_IWUSR);
    if (opened.fd < 0) {
        return Fail(failure, path, errno);
    }
    struct stat info {};
    if (::fstat(opened.fd, &info) != 0) {
        return Fail(failure, path, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        failure = QStringLiteral("%1: não é um arquivo comum").arg(path);
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        failure = QStringLiteral("%1: pertence a outro usuário").arg(path);
        return false;
    }
    if ((info.st_mode & 07777) != (S_IRUSR | S_IWUSR) && ::fchmod(opened.fd, S_IRUSR | S_IWUSR) != 0) {
        return Fail(failure, path, errno);
    }
    return true;
}

}  // namespace

QString LogFolder() {
    const QString value = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored like an empty one.
    const QString base = !value.isEmpty() && QDir::isAbsolutePath(value)
                             ? QDir::cleanPath(value)
                             : QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/chancela");
}

bool AppendToLogFile(const QString& folder, const QByteArray& lines, QString& failure) {
    const QString path = folder + QLatin1Char('/') + QLatin1String(kFileName);
    // Declared before the file's descriptor, so it is closed after it; closing it releases the
    // lock on every return. The lock sits on the folder because rotation renames the file.
    Descriptor folderFd;
    if (!OpenFolder(folder, folderFd, failure)) {
        return false;
    }
    // Another instance may be rotating or writing the same file.
    while (::flock(folderFd.fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return Fail(failure, folder, errno);
        }
    }
    Descriptor file;
    if (!OpenFile(folderFd.fd, path, file, failure)) {
        return false;
    }
    struct stat info {};
    // With a cap of 1000, 900 bytes plus 100 still fit, while 900 plus 101 rotate first. An empty
    // file is not rotated, so a batch larger than the cap is written whole.
    if (::fstat(file.fd, &info) == 0 && info.st_size > 0 && info.st_size + lines.size() > kLogFileCap) {
        // rename() replaces chancela.log.1 itself, never what a link there
        // points to.
        if (::renameat(folderFd.fd, kFileName, folderFd.fd, kOldFileName) != 0) {
            return Fail(failure, path, errno);
        }
        ::close(file.fd);
        // OpenFile overwrites fd without closing it, so the renamed file is closed by hand first.
        file.fd = -1;
        if (!OpenFile(folderFd.fd, path, file, failure)) {
            return false;
        }
    }
    qsizetype written = 0;
    while (written < lines.size()) {
        // A write may take only part: of 100 bytes, 60 may go now and 40 on the next turn. After a
        // failure, the part already written stays in the file.
        const ssize_t got = ::write(file.fd, lines.constData() + written, static_cast<size_t>(lines.size() - written));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // A write of 0 bytes sets no errno, so EIO stands in for it.
            return Fail(failure, path, got < 0 ? errno : EIO);
        }
        written += got;
    }
    return true;
}

}  // namespace certservice::log
