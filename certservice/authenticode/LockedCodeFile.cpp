#include "LockedCodeFile.h"

#include "CertServiceError.h"
#include "SystemError.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace certservice::authenticode {

namespace {

[[noreturn]] void FailToOpen(const QString& fileName, const char* call, int error) {
    throw CertServiceError(ErrorKind::Input,
        QStringLiteral("Não foi possível abrir o arquivo \"%1\": %2.").arg(fileName, SystemErrorPhrase(error)),
        SystemErrorDetail(call, error));
}

}  // namespace

LockedCodeFile::LockedCodeFile(const QString& fileName) {
    if (fileName.isEmpty()) {
        throw CertServiceError(ErrorKind::Input, QStringLiteral("Nenhum arquivo foi indicado."));
    }
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused
    // below as no regular file.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        FailToOpen(fileName, "open", errno);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        FailToOpen(fileName, "fstat", error);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        if (S_ISDIR(status.st_mode)) {
            FailToOpen(fileName, "open", EISDIR);
        }
        throw CertServiceError(ErrorKind::Input,
            QStringLiteral("Não foi possível abrir o arquivo \"%1\": não é um arquivo comum.").arg(fileName));
    }
    // Shared: other readers may read it too; a writer, which locks it
    // exclusively, may not change it meanwhile.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        FailToOpen(fileName, "flock", error);
    }
    // Reads are pread calls at explicit offsets: blocking ones.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The lock belongs to the open file, which both descriptors share.
    lock_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (lock_ < 0) {
        const int error = errno;
        ::close(fd);
        FailToOpen(fileName, "fcntl", error);
    }
    content_ = ContentString::FromLockedFile(fd, fileName, status.st_size);
}

LockedCodeFile::~LockedCodeFile() {
    if (lock_ >= 0) {
        ::close(lock_);
    }
}

void LockedCodeFile::Unlock() {
    if (lock_ >= 0) {
        (void)::flock(lock_, LOCK_UN);
    }
}

}  // namespace certservice::authenticode
