#include "LockedCodeFile.h"

#include "CertServiceError.h"
#include "SharedLockedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace certservice::authenticode {

LockedCodeFile::LockedCodeFile(const QString& fileName) {
    if (fileName.isEmpty()) {
        throw CertServiceError(ErrorKind::Input, QStringLiteral("Nenhum arquivo foi indicado."));
    }
    ReadableFile file = OpenSharedLocked(fileName);
    // Reads are pread calls at explicit offsets: blocking ones.
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    // The lock belongs to the open file, which both descriptors share.
    lock_ = ::fcntl(file.get(), F_DUPFD_CLOEXEC, 0);
    if (lock_ < 0) {
        FailToOpenFile(fileName, "fcntl", errno);
    }
    const qint64 size = file.status().st_size;
    content_ = ContentString::FromLockedFile(file.release(), fileName, size);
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
