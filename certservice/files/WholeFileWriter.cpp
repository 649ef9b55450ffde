#include "WholeFileWriter.h"

#include "files/UnnamedFiles.h"

#include "CertServiceError.h"
#include "FileNames.h"
#include "ServiceLog.h"
#include "SystemError.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace certservice {

namespace {

std::atomic<bool> unnamedFilesAllowed{true};

// How long a writer waits for readers (their shared locks) to let go of the
// file it replaces. The program's own readers hold theirs only while they
// read.
constexpr std::chrono::seconds kLockWait{5};
constexpr std::chrono::milliseconds kLockRetry{20};
// One write() call at most; the kernel writes less than 2 GiB per call.
constexpr qsizetype kLargestWrite = qsizetype{1} << 30;
// Pieces smaller than kWrittenAlone are gathered into writes of kGathered
// bytes; larger ones are written as they are, with no copy.
constexpr qsizetype kGathered = 1024 * 1024;
constexpr qsizetype kWrittenAlone = 64 * 1024;

QString WriteFailure(const QString& fileName, const QString& reason) {
    return QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2.").arg(fileName, reason);
}

[[noreturn]] void Fail(const QString& fileName, const char* call, int error) {
    const QString reason = error != 0 ? SystemErrorPhrase(error) : QStringLiteral("erro de gravação");
    throw CertServiceError(ErrorKind::Output, WriteFailure(fileName, reason), SystemErrorDetail(call, error));
}

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            Close();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void Close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_ = -1;
};

// Temporary names are hidden, carry the target's own name (so that a
// leftover says whose it was) and the program's, then eight random letters.
constexpr int kRandomLetters = 8;

QByteArray TemporaryPrefix(const QByteArray& base) {
    return '.' + base.left(200) + ".chancela-";
}

QByteArray TemporaryName(const QByteArray& folder, const QByteArray& base) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name = folder + '/' + TemporaryPrefix(base);
    for (int i = 0; i < kRandomLetters; ++i) {
        name += kLetters[QRandomGenerator::global()->bounded(static_cast<int>(sizeof kLetters - 1))];
    }
    return name;
}

bool IsTemporaryName(const QByteArray& name, const QByteArray& prefix) {
    return name.startsWith(prefix) && name.size() == prefix.size() + kRandomLetters;
}

// The temporary names a folder held when a batch (WriteBatch) first wrote
// into it, by the folder's device and inode.
using FolderIdentity = std::pair<dev_t, ino_t>;
std::mutex batchMutex;
int batches = 0;
std::map<FolderIdentity, std::vector<QByteArray>> batchListings;
// The folders whose new names a batch makes durable when it ends
// (SyncFolder), by identity, with the path they were written through.
std::map<FolderIdentity, QByteArray> unsyncedFolders;
// Held while a batch's end syncs them: an end on another thread waits, so
// that neither returns before what was written in it is synced.
std::mutex folderSyncMutex;

std::optional<FolderIdentity> IdentityOf(const QByteArray& folder) {
    struct stat info {};
    if (::stat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return std::nullopt;
    }
    return FolderIdentity{info.st_dev, info.st_ino};
}

// The names in the folder that may be temporary files of some writer.
std::vector<QByteArray> TemporaryNamesIn(DIR* listing) {
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith('.') && name.contains(".chancela-")) {
            names.push_back(name);
        }
    }
    return names;
}

// A writer holds its temporary file locked (flock) while it lives, so a
// temporary file of this target that nobody holds was left by a writer that
// was killed: between naming it and renaming it over the target, or all
// along where the file system has no unnamed files. Removed here, by the
// next writer of the same target.
void RemoveLeftovers(const QByteArray& folder, const QByteArray& base) {
    const QByteArray prefix = TemporaryPrefix(base);
    std::vector<QByteArray> candidates;
    DIR* listing = nullptr;
    {
        const std::lock_guard lock(batchMutex);
        // In a batch the folder is opened to be listed only the first time:
        // after that its listing says whether there is anything to remove.
        const std::optional<FolderIdentity> identity = batches > 0 ? IdentityOf(folder) : std::nullopt;
        auto found = identity ? batchListings.find(*identity) : batchListings.end();
        if (identity && found != batchListings.end()) {
            std::vector<QByteArray>& names = found->second;
            // Each name is looked at once in a batch: what is left of it is
            // a writer's at work.
            const auto ours = std::stable_partition(names.begin(), names.end(),
                                                    [&](const QByteArray& name) { return !IsTemporaryName(name, prefix); });
            candidates.assign(ours, names.end());
            names.erase(ours, names.end());
            if (candidates.empty()) {
                return;
            }
            listing = ::opendir(folder.constData());
        } else {
            listing = ::opendir(folder.constData());
            if (listing == nullptr) {
                return;  // a folder that cannot be listed fails, if at all, when written
            }
            std::vector<QByteArray> names = TemporaryNamesIn(listing);
            const auto ours = std::stable_partition(names.begin(), names.end(),
                                                    [&](const QByteArray& name) { return !IsTemporaryName(name, prefix); });
            candidates.assign(ours, names.end());
            names.erase(ours, names.end());
            struct stat listed {};
            if (identity && ::fstat(::dirfd(listing), &listed) == 0) {
                batchListings.emplace(FolderIdentity{listed.st_dev, listed.st_ino}, std::move(names));
            }
        }
    }
    if (listing == nullptr) {
        return;
    }
    for (const QByteArray& name : candidates) {
        struct stat named {};
        if (::fstatat(::dirfd(listing), name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(named.st_mode) || named.st_uid != ::geteuid()) {
            continue;
        }
        int fd = ::openat(::dirfd(listing), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno == EACCES) {
            fd = ::openat(::dirfd(listing), name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        }
        const Descriptor leftover(fd);
        struct stat opened {};
        if (leftover.valid() && ::flock(leftover.get(), LOCK_EX | LOCK_NB) == 0 &&
            ::fstat(leftover.get(), &opened) == 0 && opened.st_ino == named.st_ino && opened.st_dev == named.st_dev) {
            ::unlinkat(::dirfd(listing), name.constData(), 0);
        }
    }
    ::closedir(listing);
}

// What the name stands for before the write, not following a link there.
struct Target {
    QByteArray path;
    QByteArray folder;
    QByteArray base;
    bool exists = false;
    // The mode an existing regular file keeps; none for a new name or a
    // link.
    std::optional<mode_t> keptMode;
    // The existing file, locked exclusively until it is replaced.
    Descriptor lock;
};

// Waits a while for shared locks (readers) to go; another writer's
// exclusive lock too.
void LockExclusively(const QString& fileName, int fd) {
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return;
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            Fail(fileName, "flock", error);
        }
        std::this_thread::sleep_for(kLockRetry);
    }
}

Target Examine(const QString& fileName) {
    Target target;
    target.path = FileNameBytes(fileName);
    const QFileInfo info(fileName);
    target.folder = FileNameBytes(info.path());
    target.base = FileNameBytes(info.fileName());

    struct stat status {};
    if (::lstat(target.path.constData(), &status) != 0) {
        if (errno != ENOENT) {
            Fail(fileName, "lstat", errno);
        }
        return target;  // a new file; a missing folder fails when it is made
    }
    target.exists = true;
    if (S_ISLNK(status.st_mode)) {
        return target;  // the link itself is replaced, as a new file
    }
    if (S_ISDIR(status.st_mode)) {
        Fail(fileName, "lstat", EISDIR);
    }
    if (!S_ISREG(status.st_mode)) {
        throw CertServiceError(ErrorKind::Output, WriteFailure(fileName, QStringLiteral("não é um arquivo comum")));
    }
    target.keptMode = status.st_mode & 0777;
    // A file this process may not read is locked through a write-only
    // descriptor; one it can open neither way is replaced unlocked (its
    // folder decides).
    int fd = ::open(target.path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        fd = ::open(target.path.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    target.lock = Descriptor(fd);
    if (target.lock.valid()) {
        struct stat opened {};
        if (::fstat(target.lock.get(), &opened) == 0 && S_ISREG(opened.st_mode)) {
            target.keptMode = opened.st_mode & 0777;
            LockExclusively(fileName, target.lock.get());
        } else {
            target.lock.Close();  // changed under us: the rename replaces what is there
        }
    }
    return target;
}

// The file being written: unnamed until Name(), or a hidden name in the
// folder that goes away unless renamed over the target.
class TemporaryFile {
public:
    TemporaryFile(const QString& fileName, const Target& target, mode_t mode) : fileName_(fileName) {
        if (unnamedFilesAllowed) {
            fd_ = Descriptor(::open(target.folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
            if (fd_.valid()) {
                // Naming an unnamed file goes through /proc (linkat with
                // AT_EMPTY_PATH needs a capability a user lacks).
                procPath_ = "/proc/self/fd/" + QByteArray::number(fd_.get());
                if (::access(procPath_.constData(), F_OK) == 0) {
                    HoldLocked();
                    return;
                }
                fd_.Close();
                procPath_.clear();
            } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
                Fail(fileName, "open", errno);
            }
        }
        // No unnamed files here (or no /proc): a named one, created anew.
        for (int attempt = 0; !fd_.valid(); ++attempt) {
            name_ = TemporaryName(target.folder, target.base);
            fd_ = Descriptor(::open(name_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            if (!fd_.valid() && (errno != EEXIST || attempt == 100)) {
                const int error = errno;
                name_.clear();
                Fail(fileName, "open", error);
            }
        }
        HoldLocked();
    }
    ~TemporaryFile() {
        ForgetGathered();
        fd_.Close();
        if (!name_.isEmpty()) {
            ::unlink(name_.constData());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_.get(); }

    // Small pieces (OpenSSL hands its output over 4 KiB at a time) are
    // gathered; large ones (a content's chunks) go straight on.
    void Write(QByteArrayView bytes) {
        if (bytes.size() >= kWrittenAlone) {
            Flush();
            WriteOut(bytes);
            return;
        }
        if (gathered_.size() + bytes.size() <= kGathered) {
            if (gathered_.capacity() < kGathered) {
                gathered_.reserve(kGathered);
            }
            gathered_.append(bytes);
            gatheredMost_ = std::max(gatheredMost_, gathered_.size());
            if (gathered_.size() == kGathered) {
                Flush();
            }
            return;
        }
        Flush();
        gathered_.append(bytes);
        gatheredMost_ = std::max(gatheredMost_, gathered_.size());
    }

    // Bytes already written replaced in place: those still gathered in the
    // buffer, those on disk by pwrite, which leaves the offset the next
    // write goes to as it is.
    void Overwrite(qint64 offset, QByteArrayView bytes) {
        const qint64 written = flushed_ + gathered_.size();
        if (offset < 0 || offset > written || bytes.size() > written - offset) {
            throw CertServiceError(ErrorKind::Internal, WriteFailure(fileName_, QStringLiteral("trecho reescrito fora do que foi gravado")));
        }
        const qint64 onDisk = std::clamp<qint64>(flushed_ - offset, 0, bytes.size());
        const char* next = bytes.data();
        for (qint64 left = onDisk, at = offset; left > 0;) {
            const ssize_t put = ::pwrite(fd_.get(), next, static_cast<size_t>(std::min<qint64>(left, kLargestWrite)),
                                         static_cast<off_t>(at));
            if (put < 0) {
                if (errno == EINTR) {
                    continue;
                }
                Fail(fileName_, "pwrite", errno);
            }
            next += put;
            at += put;
            left -= put;
        }
        if (onDisk < bytes.size()) {
            std::memcpy(gathered_.data() + (offset + onDisk - flushed_), bytes.data() + onDisk,
                        static_cast<size_t>(bytes.size() - onDisk));
        }
    }

    // Every byte on disk before the file has a name (EINVAL: a file system
    // that has nothing to sync).
    void Sync() {
        Flush();
        if (::fdatasync(fd_.get()) != 0 && errno != EINVAL) {
            Fail(fileName_, "fdatasync", errno);
        }
    }

    // Every byte handed to the kernel, none left in the buffer, which is
    // let go of: the file is held until a sync of the whole file system.
    void Complete() {
        Flush();
        ForgetGathered();
    }

    const QString& fileName() const { return fileName_; }

private:
    // The gathered bytes may be a decrypted content; only the part ever
    // used holds any (cleansing the whole buffer would touch a megabyte for
    // each small file).
    void ForgetGathered() {
        OPENSSL_cleanse(gathered_.data(), static_cast<size_t>(gatheredMost_));
        gathered_ = QByteArray();
        gatheredMost_ = 0;
    }

    void Flush() {
        if (!gathered_.isEmpty()) {
            WriteOut(gathered_);
            gathered_.resize(0);
        }
    }

    void WriteOut(QByteArrayView bytes) {
        const char* next = bytes.data();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t written = ::write(fd_.get(), next, static_cast<size_t>(std::min(left, kLargestWrite)));
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                Fail(fileName_, "write", errno);
            }
            next += written;
            left -= written;
            flushed_ += written;
        }
    }

public:
    // The complete file takes the target's place. A new name is given the
    // file at once; an existing one is replaced by a rename, which is atomic.
    void Name(const Target& target) {
        if (!procPath_.isEmpty()) {
            if (!target.exists) {
                if (::linkat(AT_FDCWD, procPath_.constData(), AT_FDCWD, target.path.constData(), AT_SYMLINK_FOLLOW) ==
                    0) {
                    return;
                }
                if (errno != EEXIST) {
                    Fail(fileName_, "linkat", errno);
                }
                // Made meanwhile: replaced as an existing one.
            }
            for (int attempt = 0;; ++attempt) {
                QByteArray name = TemporaryName(target.folder, target.base);
                if (::linkat(AT_FDCWD, procPath_.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
                    name_ = std::move(name);
                    break;
                }
                if (errno != EEXIST || attempt == 100) {
                    Fail(fileName_, "linkat", errno);
                }
            }
        }
        if (::rename(name_.constData(), target.path.constData()) != 0) {
            Fail(fileName_, "rename", errno);  // the temporary name goes with this object
        }
        name_.clear();
    }

private:
    // The mark of a writer at work (RemoveLeftovers), from before the file
    // has any name. A new inode: nobody else holds it.
    void HoldLocked() { (void)::flock(fd_.get(), LOCK_EX | LOCK_NB); }

    QString fileName_;
    Descriptor fd_;
    QByteArray procPath_;  // the unnamed file, through /proc
    QByteArray name_;      // the named file, until renamed
    QByteArray gathered_;  // written by Flush, at the latest by Sync
    qsizetype gatheredMost_ = 0;  // the most gathered_ ever held
    qint64 flushed_ = 0;   // bytes written to the file so far; gathered_ follows them
};

// The held files of this thread's HeldNames, when one lives.
thread_local HeldNames* heldNames = nullptr;

// The folder on disk, with the names written into it. The files are in
// place already: a folder that cannot be synced is logged, not failed.
void SyncFolderNow(const QByteArray& folderPath, const std::optional<FolderIdentity>& expected) {
    const Descriptor folder(::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int error = 0;
    struct stat info {};
    if (!folder.valid() || ::fsync(folder.get()) != 0) {
        error = errno;
    } else if (expected && (::fstat(folder.get(), &info) != 0 || FolderIdentity{info.st_dev, info.st_ino} != *expected)) {
        error = ENOENT;  // moved away meanwhile: the one written into is not at that path now
    }
    if (error != 0 && error != EINVAL) {
        qCWarning(chancelaLog).noquote() << QStringLiteral("A pasta \"%1\" não pôde ser sincronizada: %2")
                                                .arg(FileNameFromBytes(folderPath), SystemErrorText(error));
    }
}

// The new name on disk too, so that a crash after the write does not undo
// it. Alone, at once. In a batch (WriteBatch), once per folder when the
// batch ends: each file is still on disk whole (fdatasync) before it has
// its name, so a crash at any moment leaves at each name the old file, or
// none, or the new one complete; what the batch's end adds is that every
// new name survives a crash, and the tool's exit code, given after that
// end, says so. A crash before it may lose names the batch made, never
// half a file.
void SyncFolder(const Target& target) {
    {
        const std::lock_guard lock(batchMutex);
        if (batches > 0) {
            if (const std::optional<FolderIdentity> identity = IdentityOf(target.folder)) {
                unsyncedFolders.emplace(*identity, target.folder);
                return;
            }
        }
    }
    SyncFolderNow(target.folder, std::nullopt);
}

}  // namespace

WriteBatch::WriteBatch() {
    const std::lock_guard lock(batchMutex);
    ++batches;
}

WriteBatch::~WriteBatch() {
    const std::lock_guard syncing(folderSyncMutex);
    std::map<FolderIdentity, QByteArray> folders;
    {
        const std::lock_guard lock(batchMutex);
        folders.swap(unsyncedFolders);
        if (--batches == 0) {
            batchListings.clear();
        }
    }
    for (const auto& [identity, path] : folders) {
        SyncFolderNow(path, identity);
    }
}

struct HeldNames::File {
    Target target;
    std::unique_ptr<TemporaryFile> file;
    qsizetype item = 0;
    bool synced = false;
};

namespace {

// Held files keep their descriptors (and an existing target's lock) open:
// up to a quarter of what the process may open, two for each, and 1,024 at
// most (10 syncs for 10,000 files; a sync of a busy file system takes tens
// of milliseconds).
std::size_t HeldLimit() {
    rlimit limit{};
    const rlim_t open = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
    return static_cast<std::size_t>(std::clamp<rlim_t>(open / 8, 1, 1024));
}

}  // namespace

void HoldWrittenFile(std::unique_ptr<HeldNames::File> file) {
    file->item = heldNames->item_;
    heldNames->held_.push_back(std::move(file));
}

HeldNames::HeldNames() : limit_(HeldLimit()) {
    if (heldNames != nullptr) {
        throw CertServiceError(ErrorKind::Internal, QStringLiteral("Gravações retidas aninhadas na mesma linha de execução."));
    }
    heldNames = this;
}

HeldNames::~HeldNames() {
    heldNames = nullptr;
    // Unnamed files go with their descriptors; named temporaries are removed.
}

std::size_t HeldNames::Held() const noexcept { return held_.size(); }

bool HeldNames::Full() const noexcept { return held_.size() >= limit_; }

std::vector<HeldNames::Failure> HeldNames::NameHeld() {
    std::vector<Failure> failures;
    if (held_.empty()) {
        return failures;
    }
    std::vector<std::unique_ptr<File>> files;
    files.swap(held_);
    // One sync for each file system they are on; where it fails, each file
    // there is synced alone, so that a failure is that file's.
    std::map<dev_t, bool> synced;
    for (const auto& held : files) {
        struct stat info {};
        const dev_t device = ::fstat(held->file->fd(), &info) == 0 ? info.st_dev : 0;
        auto found = synced.find(device);
        if (found == synced.end()) {
            found = synced.emplace(device, device != 0 && ::syncfs(held->file->fd()) == 0).first;
        }
        held->synced = found->second;
    }
    for (auto& held : files) {
        try {
            if (!held->synced) {
                held->file->Sync();
            }
            held->file->Name(held->target);
            SyncFolder(held->target);
        } catch (const CertServiceError&) {
            failures.push_back({held->item, std::current_exception()});
        }
        held.reset();
    }
    return failures;
}

namespace files {

void AllowUnnamedFiles(bool allowed) {
    unnamedFilesAllowed = allowed;
}

}  // namespace files

void WriteWholeFile(const QString& fileName, QByteArrayView bytes, FileAccess access) {
    WriteWholeFile(fileName, std::vector<QByteArrayView>{bytes}, access);
}

void WriteWholeFile(const QString& fileName, const std::vector<QByteArrayView>& pieces, FileAccess access) {
    auto next = pieces.begin();
    WriteWholeFile(
        fileName,
        [&]() -> std::optional<QByteArrayView> {
            if (next == pieces.end()) {
                return std::nullopt;
            }
            return *next++;
        },
        access);
}

void WriteWholeFile(const QString& fileName, const std::function<std::optional<QByteArrayView>()>& nextPiece,
                    FileAccess access) {
    WriteProducedFile(
        fileName,
        [&](const PieceWriter& write) {
            while (const std::optional<QByteArrayView> piece = nextPiece()) {
                write(*piece);
            }
        },
        access);
}

void WriteProducedFile(const QString& fileName, const std::function<void(const PieceWriter& write)>& produce,
                       FileAccess access) {
    WriteProducedFile(
        fileName, [&](const PieceWriter& write, const WrittenBytesPatcher&) { produce(write); }, access);
}

void WriteProducedFile(const QString& fileName,
                       const std::function<void(const PieceWriter& write, const WrittenBytesPatcher& overwrite)>& produce,
                       FileAccess access) {
    Target target = Examine(fileName);
    RemoveLeftovers(target.folder, target.base);
    std::optional<mode_t> mode = target.keptMode;
    if (access == FileAccess::OwnerOnly) {
        mode = 0600;
    }
    auto file = std::make_unique<TemporaryFile>(fileName, target, mode ? mode_t{0600} : mode_t{0666});
    if (mode && ::fchmod(file->fd(), *mode) != 0) {
        Fail(fileName, "fchmod", errno);
    }
    produce([&](QByteArrayView piece) { file->Write(piece); },
            [&](qint64 offset, QByteArrayView bytes) { file->Overwrite(offset, bytes); });
    if (heldNames != nullptr) {
        file->Complete();
        HoldWrittenFile(std::make_unique<HeldNames::File>(HeldNames::File{std::move(target), std::move(file)}));
        return;
    }
    file->Sync();
    file->Name(target);
    SyncFolder(target);
}

void WriteWholeFile(const QString& fileName, const ContentString& content, FileAccess access) {
    ContentReader reader(content);
    WriteWholeFile(
        fileName,
        [&]() -> std::optional<QByteArrayView> {
            const QByteArrayView chunk = reader.Next();
            if (chunk.isEmpty()) {
                return std::nullopt;
            }
            return chunk;
        },
        access);
}

}  // namespace certservice
