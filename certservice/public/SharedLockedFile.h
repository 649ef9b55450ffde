#pragma once

// Opening a file to read it while no writer of the program changes it: the
// one way the service and the command layer open what they read. A file is
// opened without waiting, refused unless it is a regular file, and locked
// shared (flock(LOCK_SH | LOCK_NB)): other readers may read it too, a
// writer, which locks it exclusively, may not change it meanwhile. Every
// refusal is a CertServiceError (ErrorKind::Input) naming the file, with
// the system's reason.

#include <QString>

#include <sys/stat.h>

namespace certservice {

// An open descriptor and the status fstat gave it; closed, and its lock
// let go, by the destructor unless released.
class ReadableFile {
public:
    ReadableFile(int fd, const struct stat& status) : fd_(fd), status_(status) {}
    ReadableFile(ReadableFile&& other) noexcept;
    ~ReadableFile();
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;
    ReadableFile& operator=(ReadableFile&&) = delete;

    int get() const noexcept { return fd_; }
    const struct stat& status() const noexcept { return status_; }
    int release() noexcept;

private:
    int fd_;
    struct stat status_;
};

// "Não foi possível abrir o arquivo "…": <the system's phrase>.", the
// failed call and errno in the detail.
[[noreturn]] void FailToOpenFile(const QString& fileName, const char* call, int error);

// Opens the file read-only and non-blocking (a FIFO is not waited on) and
// refuses a folder, a device or a pipe: a device or a link to one would be
// read without end.
ReadableFile OpenRegularFile(const QString& fileName);

// Takes the shared lock without waiting: a file a writer holds is refused
// at once.
void LockShared(const QString& fileName, const ReadableFile& file);

// Both, in that order.
ReadableFile OpenSharedLocked(const QString& fileName);

// The largest file read as a certificate, a PFX, a bundle or a serialized
// store. Real ones are kilobytes: a PFX with its chain a few KiB, every
// root of a national trust list in one PKCS #7 well under 1 MiB. 64 MiB is
// a hundred times the largest of them, and still a size to read at once.
inline constexpr qint64 kLargestCertificateFile = 64 * 1024 * 1024;

// Refuses, before it is read, a file larger than that, naming it and its
// size: "O arquivo "…" tem 2,0 GiB: ...".
void RefuseOversizedCertificateFile(const QString& fileName, qint64 size);

}  // namespace certservice
