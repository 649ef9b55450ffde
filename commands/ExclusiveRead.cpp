#include "CoreOnly.h"

#include "ExclusiveRead.h"

#include "CertServiceError.h"
#include "SystemError.h"

#include <QFile>

#include <cerrno>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using certservice::CertServiceError;
using certservice::ErrorKind;
using certservice::SystemErrorDetail;
using certservice::SystemErrorPhrase;

namespace commands {
namespace {

[[noreturn]] void FailToOpen(const QString& fileName, const char* call, int error) {
    throw CertServiceError(ErrorKind::Input,
        QStringLiteral("Não foi possível abrir o arquivo \"%1\": %2.").arg(fileName, SystemErrorPhrase(error)),
        SystemErrorDetail(call, error));
}

[[noreturn]] void FailToRead(const QString& fileName, int error) {
    throw CertServiceError(ErrorKind::Input,
        QStringLiteral("Não foi possível ler o arquivo \"%1\": %2.").arg(fileName, SystemErrorPhrase(error)),
        SystemErrorDetail("read", error));
}

// Closes the descriptor, and with it the lock, on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Opens the file for reading and refuses what is no regular file: a device
// or a link to one would read without end. status is the opened file's.
Descriptor OpenRegularFile(const QString& fileName, struct stat& status) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused
    // below as not a regular file.
    Descriptor file(::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) {
        FailToOpen(fileName, "open", errno);
    }
    if (::fstat(file.get(), &status) != 0) {
        FailToOpen(fileName, "fstat", errno);
    }
    if (S_ISDIR(status.st_mode)) {
        FailToOpen(fileName, "open", EISDIR);
    }
    if (!S_ISREG(status.st_mode)) {
        throw CertServiceError(ErrorKind::Input,
            QStringLiteral("Não foi possível abrir o arquivo \"%1\": não é um arquivo comum.").arg(fileName));
    }
    return file;
}

void LockShared(const QString& fileName, const Descriptor& file) {
    // Shared: other readers may read it too; a writer, which locks it
    // exclusively, may not change it meanwhile.
    if (::flock(file.get(), LOCK_SH | LOCK_NB) != 0) {
        FailToOpen(fileName, "flock", errno);
    }
}

}  // namespace

void CheckRegularFile(const QString& fileName) {
    struct stat status {};
    (void)OpenRegularFile(fileName, status);
}

namespace {

// What a file that grew since fstat is read on through.
constexpr std::size_t kGrowthChunk = 16 * 1024;

QByteArray ReadLockedFile(const QString& fileName, const Descriptor& file, const struct stat& status) {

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

QByteArray ReadWholeFileExclusively(const QString& fileName) {
    struct stat status {};
    const Descriptor file = OpenRegularFile(fileName, status);
    LockShared(fileName, file);
    return ReadLockedFile(fileName, file, status);
}

certservice::ContentString OpenContentExclusively(const QString& fileName) {
    struct stat status {};
    Descriptor file = OpenRegularFile(fileName, status);
    LockShared(fileName, file);
    if (status.st_size <= certservice::ContentReader::kChunkSize) {
        return certservice::ContentString::FromBytes(ReadLockedFile(fileName, file, status));
    }
    // Reading is in pread calls at explicit offsets: the descriptor may go
    // back to blocking reads.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags >= 0) {
        ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    return certservice::ContentString::FromLockedFile(file.release(), fileName, status.st_size);
}

}  // namespace commands
