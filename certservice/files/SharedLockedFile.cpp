/*
 * Opens a regular file for reading and, through OpenSharedLocked, keeps a shared flock on it while
 * the descriptor stays open. ReadableFile owns the descriptor, so an exception at a later step
 * closes it. The type checks use the opened descriptor, not the name again, so they hold for the
 * very file that is read.
 */
#include "SharedLockedFile.h"

#include "CertServiceError.h"
#include "FileNames.h"
#include "SystemError.h"


#include <cerrno>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace certservice {

ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), status_(other.status_) {}

ReadableFile::~ReadableFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

int ReadableFile::release() noexcept {
    return std::exchange(fd_, -1);
}

namespace {

// One decimal, with a decimal comma: 1572864 bytes gives "1,5 MiB"; from 1 GiB up the unit is GiB.
QString SizeText(qint64 size) {
    constexpr double kMiB = 1024.0 * 1024.0;
    const bool gib = size >= 1024 * 1024 * 1024;
    return QStringLiteral("%1 %2")
        .arg(QString::number(static_cast<double>(size) / (gib ? kMiB * 1024.0 : kMiB), 'f', 1)
                 .replace(QLatin1Char('.'), QLatin1Char(',')),
             gib ? QStringLiteral("GiB") : QStringLiteral("MiB"));
}

}  // namespace

void RefuseOversizedCertificateFile(const QString& fileName, qint64 size) {
    if (size > kLargestCertificateFile) {
        throw CertServiceError(ErrorKind::Input,
            QStringLiteral("O arquivo \"%1\" tem %2: grande demais para um certificado, um arquivo PFX ou um "
                           "repositório de certificados (no máximo %3).")
                .arg(fileName, SizeText(size), SizeText(kLargestCertificateFile)),
            QStringLiteral("%1 bytes").arg(size));
    }
}

void FailToOpenFile(const QString& fileName, const char* call, int error) {
    throw CertServiceError(ErrorKind::Input,
        QStringLiteral("Não foi possível abrir o arquivo \"%1\": %2.").arg(fileName, SystemErrorPhrase(error)),
        SystemErrorDetail(call, error));
}

ReadableFile OpenRegularFile(const QString& fileName) {
    struct stat status {};
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting, so the type check below
    // can refuse it.
    ReadableFile file(::open(FileNameBytes(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK),
                    status);
    if (file.get() < 0) {
        FailToOpenFile(fileName, "open", errno);
    }
    if (::fstat(file.get(), &status) != 0) {
        FailToOpenFile(fileName, "fstat", errno);
    }
    // A directory opens without error under O_RDONLY, so EISDIR is supplied by hand.
    if (S_ISDIR(status.st_mode)) {
        FailToOpenFile(fileName, "open", EISDIR);
    }
    if (!S_ISREG(status.st_mode)) {
        throw CertServiceError(ErrorKind::Input,
            QStringLiteral("Não foi possível abrir o arquivo \"%1\": não é um arquivo comum.").arg(fileName));
    }
    // Hands the descriptor on with the status fstat filled in; file is left with -1 and closes
    // nothing.
    return ReadableFile(file.release(), status);
}

void LockShared(const QString& fileName, const ReadableFile& file) {
    // LOCK_NB fails at once while a writer holds its exclusive lock, whereas the writer retries
    // for a while when readers hold theirs.
    if (::flock(file.get(), LOCK_SH | LOCK_NB) != 0) {
        FailToOpenFile(fileName, "flock", errno);
    }
}

ReadableFile OpenSharedLocked(const QString& fileName) {
    ReadableFile file = OpenRegularFile(fileName);
    LockShared(fileName, file);
    return file;
}

}  // namespace certservice
