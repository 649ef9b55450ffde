#include "StoreKey.h"

#include "CertServiceError.h"
#include "PrivateFiles.h"
#include "ServiceEnvironment.h"

#include <openssl/rand.h>

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace certservice::storage {

namespace {

QString SystemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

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
        throw CertServiceError(QStringLiteral("Não foi possível ler a chave do repositório em \"%1\".").arg(path),
                               SystemError(errno));
    }
    SecretBytes bytes(kStoreKeySize + 1);
    std::size_t total = 0;
    while (total < bytes.size()) {
        const ssize_t got = ::read(file.fd, bytes.data() + total, bytes.size() - total);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw CertServiceError(QStringLiteral("Não foi possível ler a chave do repositório em \"%1\".").arg(path),
                                   SystemError(errno));
        }
        if (got == 0) {
            break;
        }
        total += static_cast<std::size_t>(got);
    }
    if (total != kStoreKeySize) {
        throw CertServiceError(QStringLiteral("A chave do repositório em \"%1\" está danificada: deve ter %2 bytes.")
                                   .arg(path)
                                   .arg(kStoreKeySize));
    }
    bytes.Truncate(kStoreKeySize);
    key = std::move(bytes);
    return true;
}

// Writes a fresh key to a temporary file and links it into place: the link
// fails if another process got there first, and then its key is the one.
void CreateKeyFile(const QString& path) {
    SecretBytes key(kStoreKeySize);
    if (RAND_priv_bytes(key.data(), static_cast<int>(key.size())) != 1) {
        ThrowOpenSslError(QStringLiteral("Não foi possível gerar a chave do repositório."));
    }
    QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
    const QString failure = QStringLiteral("Não foi possível criar a chave do repositório em \"%1\".").arg(path);
    FileDescriptor file{::mkostemp(temporary.data(), O_CLOEXEC)};  // mode 0600
    if (file.fd < 0) {
        throw CertServiceError(failure, SystemError(errno));
    }
    const auto fail = [&](int error) {
        ::unlink(temporary.constData());
        throw CertServiceError(failure, SystemError(error));
    };
    if (::write(file.fd, key.data(), key.size()) != static_cast<ssize_t>(key.size()) || ::fsync(file.fd) != 0) {
        fail(errno);
    }
    if (::link(temporary.constData(), QFile::encodeName(path).constData()) != 0 && errno != EEXIST) {
        fail(errno);
    }
    ::unlink(temporary.constData());
    // The folder entry must reach the disk before any key sealed with it.
    FileDescriptor folder{::open(QFile::encodeName(CurrentPaths().configFolder).constData(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (folder.fd >= 0) {
        ::fsync(folder.fd);
    }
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
            throw CertServiceError(QStringLiteral("A chave do repositório em \"%1\" desapareceu.").arg(path));
        }
    }
    return key;
}

SecretBytes LoadStoreKey() {
    const QString path = StoreKeyPath();
    SecretBytes key;
    if (!ReadKeyFile(path, key)) {
        throw CertServiceError(QStringLiteral("A chave do repositório em \"%1\" não existe; as chaves privadas "
                                              "guardadas não podem ser lidas sem ela.")
                                   .arg(path));
    }
    return key;
}

}  // namespace certservice::storage
