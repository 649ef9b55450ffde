#include "StoreKey.h"

#include "CertServiceError.h"
#include "SystemError.h"
#include "PrivateFiles.h"
#include "ServiceEnvironment.h"

#include <openssl/rand.h>

#include <QFile>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <vector>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace certservice::storage {

namespace {

// Closes a descriptor on every path.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Reads exactly the key's size from an existing key file; false when there
// is no file.
bool ReadKeyFile(const QString& path, SecretBytes& key) {
    CheckKeyFile(path);
    FileDescriptor file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (file.fd < 0) {
        if (errno == ENOENT) {
            return false;
        }
        throw CertServiceError(ErrorKind::Store, QStringLiteral("Não foi possível ler a chave do repositório em \"%1\".").arg(path),
                               SystemErrorText(errno));
    }
    SecretBytes bytes(kStoreKeySize + 1);
    std::size_t total = 0;
    while (total < bytes.size()) {
        const ssize_t got = ::read(file.fd, bytes.data() + total, bytes.size() - total);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw CertServiceError(ErrorKind::Store, QStringLiteral("Não foi possível ler a chave do repositório em \"%1\".").arg(path),
                                   SystemErrorText(errno));
        }
        if (got == 0) {
            break;
        }
        total += static_cast<std::size_t>(got);
    }
    if (total != kStoreKeySize) {
        throw CertServiceError(ErrorKind::Store, QStringLiteral("A chave do repositório em \"%1\" está danificada: deve ter %2 bytes.")
                                   .arg(path)
                                   .arg(kStoreKeySize));
    }
    bytes.Truncate(kStoreKeySize);
    key = std::move(bytes);
    return true;
}

constexpr std::string_view kTemporaryPrefix = "store.key.";
constexpr std::size_t kTemporaryLetters = 6;  // mkostemp's XXXXXX

// mkostemp's letters are drawn from upper and lower case and digits; a
// suffix of lower-case letters alone is far more likely a word the user
// chose ("store.key.backup") than a leftover, and is left alone.
bool IsTemporaryKeyName(std::string_view name) {
    if (name.size() != kTemporaryPrefix.size() + kTemporaryLetters ||
        name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix) {
        return false;
    }
    bool onlyLowerCase = true;
    for (const char letter : name.substr(kTemporaryPrefix.size())) {
        const auto byte = static_cast<unsigned char>(letter);
        if (std::isalnum(byte) == 0) {
            return false;
        }
        onlyLowerCase = onlyLowerCase && std::islower(byte) != 0;
    }
    return !onlyLowerCase;
}

enum class Linked { Done, TemporaryGone };

// Writes a fresh key to a temporary file and links it into place: the link
// fails if another process got there first, and then its key is the one.
// The temporary file is locked while it exists, so that the removal of
// leftovers by another process passes it by.
Linked WriteAndLinkKeyFile(const QString& path) {
    SecretBytes key(kStoreKeySize);
    if (RAND_priv_bytes(key.data(), static_cast<int>(key.size())) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível gerar a chave do repositório."));
    }
    QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
    const QString failure = QStringLiteral("Não foi possível criar a chave do repositório em \"%1\".").arg(path);
    FileDescriptor file{::mkostemp(temporary.data(), O_CLOEXEC)};  // mode 0600
    if (file.fd < 0) {
        throw CertServiceError(ErrorKind::Store, failure, SystemErrorText(errno));
    }
    const auto fail = [&](int error) {
        ::unlink(temporary.constData());
        throw CertServiceError(ErrorKind::Store, failure, SystemErrorText(error));
    };
    if (::flock(file.fd, LOCK_EX) != 0) {
        fail(errno);
    }
    if (::write(file.fd, key.data(), key.size()) != static_cast<ssize_t>(key.size()) || ::fsync(file.fd) != 0) {
        fail(errno);
    }
    if (::link(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        if (errno == ENOENT) {
            // Taken for a leftover in the moment before it was locked.
            return Linked::TemporaryGone;
        }
        if (errno != EEXIST) {
            fail(errno);
        }
    }
    ::unlink(temporary.constData());
    return Linked::Done;
}

void CreateKeyFile(const QString& path) {
    for (int attempt = 0; WriteAndLinkKeyFile(path) == Linked::TemporaryGone; ++attempt) {
        if (attempt == 3) {
            throw CertServiceError(ErrorKind::Store,
                QStringLiteral("Não foi possível criar a chave do repositório em \"%1\".").arg(path),
                QStringLiteral("the temporary file kept disappearing"));
        }
    }
    // The folder entry must reach the disk before any key sealed with it.
    FileDescriptor folder{::open(QFile::encodeName(CurrentPaths().configFolder).constData(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (folder.fd >= 0) {
        ::fsync(folder.fd);
    }
}

// Whether the file holds the same bytes as the store key: a copy the user
// made, which is not ours to remove.
bool SameBytesAsStoreKey(int file, int storeKey) {
    if (storeKey < 0) {
        return false;
    }
    SecretBytes first(kStoreKeySize + 1);
    SecretBytes second(kStoreKeySize + 1);
    const ssize_t firstSize = ::pread(file, first.data(), first.size(), 0);
    const ssize_t secondSize = ::pread(storeKey, second.data(), second.size(), 0);
    return firstSize == secondSize && firstSize > 0 &&
           std::memcmp(first.data(), second.data(), static_cast<std::size_t>(firstSize)) == 0;
}

// Removes one entry of the folder if it is a leftover that nobody holds: a
// regular file of the user's own, no larger than a key, not locked by the
// process that is making it, and either a second name of the store key (a
// kill after the link) or not a copy of it.
void RemoveIfLeftover(int folder, const char* name, int storeKey, const struct stat& storeKeyInfo) {
    FileDescriptor file{::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    struct stat opened {};
    struct stat named {};
    if (file.fd < 0 || ::fstat(file.fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
        opened.st_uid != ::geteuid() || opened.st_size > static_cast<off_t>(kStoreKeySize) ||
        ::flock(file.fd, LOCK_EX | LOCK_NB) != 0) {
        return;
    }
    const bool storeKeyItself =
        storeKey >= 0 && opened.st_dev == storeKeyInfo.st_dev && opened.st_ino == storeKeyInfo.st_ino;
    if (!storeKeyItself && SameBytesAsStoreKey(file.fd, storeKey)) {
        return;
    }
    // Still the same file under that name, so the unlink takes what was checked.
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino) {
        return;
    }
    // Unlinking drops the only name; overwriting first would not reach the
    // old blocks on a journalling or copy-on-write file system anyway.
    ::unlinkat(folder, name, 0);
}

}  // namespace

QString StoreKeyPath() {
    return CurrentPaths().configFolder + QStringLiteral("/store.key");
}

SecretBytes LoadOrCreateStoreKey() {
    EnsurePrivateFolder(CurrentPaths().configFolder, FolderUse::KeyAndSettings);
    const QString path = StoreKeyPath();
    SecretBytes key;
    if (!ReadKeyFile(path, key)) {
        CreateKeyFile(path);
        if (!ReadKeyFile(path, key)) {
            throw CertServiceError(ErrorKind::Store, QStringLiteral("A chave do repositório em \"%1\" desapareceu.").arg(path));
        }
    }
    return key;
}

void RemoveStoreKeyLeftovers() {
    FileDescriptor folder{::open(QFile::encodeName(CurrentPaths().configFolder).constData(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    struct stat info {};
    // In a folder that others may write, a file of that name proves nothing.
    if (folder.fd < 0 || ::fstat(folder.fd, &info) != 0 || info.st_uid != ::geteuid() ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return;
    }
    const int listed = ::dup(folder.fd);
    DIR* entries = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (entries == nullptr) {
        if (listed >= 0) {
            ::close(listed);
        }
        return;
    }
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(entries)) {
        if (IsTemporaryKeyName(entry->d_name)) {
            leftovers.emplace_back(entry->d_name);
        }
    }
    ::closedir(entries);
    if (leftovers.empty()) {
        return;
    }
    FileDescriptor storeKey{::openat(folder.fd, "store.key", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    struct stat storeKeyInfo {};
    if (storeKey.fd >= 0 && ::fstat(storeKey.fd, &storeKeyInfo) != 0) {
        return;
    }
    for (const std::string& name : leftovers) {
        RemoveIfLeftover(folder.fd, name.c_str(), storeKey.fd, storeKeyInfo);
    }
}

SecretBytes LoadStoreKey() {
    const QString path = StoreKeyPath();
    SecretBytes key;
    if (!ReadKeyFile(path, key)) {
        throw CertServiceError(ErrorKind::Store, QStringLiteral("A chave do repositório em \"%1\" não existe; as chaves privadas "
                                              "guardadas não podem ser lidas sem ela.")
                                   .arg(path));
    }
    return key;
}

}  // namespace certservice::storage
