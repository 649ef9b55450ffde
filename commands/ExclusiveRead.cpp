#include "CoreOnly.h"

#include "ExclusiveRead.h"

#include "CertServiceError.h"
#include "SharedLockedFile.h"
#include "SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using certservice::CertServiceError;
using certservice::ErrorKind;
using certservice::SystemErrorDetail;
using certservice::SystemErrorPhrase;

namespace commands {
namespace {

[[noreturn]] void FailToRead(const QString& fileName, int error) {
    throw CertServiceError(ErrorKind::Input,
        QStringLiteral("Não foi possível ler o arquivo \"%1\": %2.").arg(fileName, SystemErrorPhrase(error)),
        SystemErrorDetail("read", error));
}

// What a file that grew since fstat is read on through.
constexpr std::size_t kGrowthChunk = 16 * 1024;

QByteArray ReadLockedFile(const QString& fileName, const certservice::ReadableFile& file) {
    const struct stat& status = file.status();

    // One buffer of the file's size, filled in place. A file that shrank
    // since fstat ends where reading ends; one that grew is read to its end
    // through a small buffer, so the large one is not copied to find out.
    QByteArray bytes(static_cast<qsizetype>(status.st_size), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            FailToRead(fileName, errno);
        }
        if (got == 0) {
            bytes.truncate(filled);
            return bytes;
        }
        filled += got;
    }
    char more[kGrowthChunk];
    for (;;) {
        const ssize_t got = ::read(file.get(), more, sizeof more);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            FailToRead(fileName, errno);
        }
        if (got == 0) {
            break;
        }
        bytes.append(more, got);
    }
    return bytes;
}

}  // namespace

void CheckRegularFile(const QString& fileName) {
    (void)certservice::OpenRegularFile(fileName);
}

QByteArray ReadWholeFileExclusively(const QString& fileName) {
    const certservice::ReadableFile file = certservice::OpenSharedLocked(fileName);
    return ReadLockedFile(fileName, file);
}

certservice::ContentString OpenContentExclusively(const QString& fileName) {
    certservice::ReadableFile file = certservice::OpenSharedLocked(fileName);
    const qint64 size = file.status().st_size;
    if (size <= certservice::ContentReader::kChunkSize) {
        return certservice::ContentString::FromBytes(ReadLockedFile(fileName, file));
    }
    // Reading is in pread calls at explicit offsets: the descriptor may go
    // back to blocking reads.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags >= 0) {
        ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    return certservice::ContentString::FromLockedFile(file.release(), fileName, size);
}

}  // namespace commands
