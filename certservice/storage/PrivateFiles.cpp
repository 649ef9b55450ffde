/*
 * Builds and checks the paths the store lives in, using raw POSIX calls so that the mode is set by
 * the same call that creates a folder or file. Each check takes one stat result and tests the
 * owner first, then the mode bits against a mask; a mismatch throws a CertServiceError of kind
 * Store. Creating a file and checking it are separate steps: CreatePrivateFile reports an existing
 * file without looking at its mode, which CheckDatabaseFile and CheckKeyFile do.
 */
#include "PrivateFiles.h"

#include "CertServiceError.h"
#include "SystemError.h"

#include <QLoggingCategory>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The service's log category, by name: the log's own header is a layer
// above this one.
Q_LOGGING_CATEGORY(privateFilesLog, "chancela")

namespace certservice::storage {

namespace {

// The masks are 077 and 022: a 0755 folder gives 055 with the first and 0 with the second, so it
// is readable by others but not writable.
constexpr mode_t kOthersAnyAccess = S_IRWXG | S_IRWXO;
constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// stat() of an existing path; false when it does not exist.
bool StatIfExists(const QString& path, struct stat& info) {
    if (::stat(Native(path).constData(), &info) == 0) {
        return true;
    }
    // Only ENOENT counts as missing. Any other failure, such as a parent that may not be searched,
    // throws, so an unverifiable path is not taken for an absent one.
    if (errno == ENOENT) {
        return false;
    }
    throw CertServiceError(ErrorKind::Store, QStringLiteral("Não foi possível verificar \"%1\".").arg(path), SystemErrorText(errno));
}

// Compares with the effective user, so root is refused another user's files too.
void RefuseForeignOwner(const QString& path, const struct stat& info) {
    if (info.st_uid != ::geteuid()) {
        throw CertServiceError(ErrorKind::Store, QStringLiteral("\"%1\" pertence a outro usuário; o Chancela não o usa.").arg(path));
    }
}

// Recurses up to the nearest existing ancestor, then creates downwards; the root, being its own
// parent, ends the recursion. Ancestors already there keep their mode.
void MakeFolder(const QString& path) {
    const QString parent = QFileInfo(path).path();
    struct stat info {};
    if (StatIfExists(path, info)) {
        return;
    }
    if (parent != path) {
        MakeFolder(parent);
    }
    // EEXIST is accepted because another process may create the folder after the stat above.
    if (::mkdir(Native(path).constData(), S_IRWXU) != 0 && errno != EEXIST) {
        throw CertServiceError(ErrorKind::Store, QStringLiteral("Não foi possível criar a pasta \"%1\".").arg(path), SystemErrorText(errno));
    }
}

}  // namespace

QString ExposedStoreMessage(const QString& path) {
    return QStringLiteral("O repositório de certificados em \"%1\" pode ser lido ou alterado por outros "
                          "usuários; corrija as permissões (chmod 700 na pasta, chmod 600 nos arquivos).")
        .arg(path);
}

void EnsurePrivateFolder(const QString& path, FolderUse use) {
    // Without a trailing slash, path() gives the real parent and not the folder itself.
    const QString folder = QDir::cleanPath(path);
    MakeFolder(folder);
    struct stat info {};
    // MakeFolder accepts whatever exists at the path, even a plain file, so the type is tested
    // here.
    if (!StatIfExists(folder, info) || !S_ISDIR(info.st_mode)) {
        throw CertServiceError(ErrorKind::Store, QStringLiteral("\"%1\" não é uma pasta.").arg(folder));
    }
    RefuseForeignOwner(folder, info);
    if (use == FolderUse::StoreData && (info.st_mode & kOthersAnyAccess) != 0) {
        throw CertServiceError(ErrorKind::Store, ExposedStoreMessage(folder));
    }
    // Must come before the chmod below: with 0775 the mask leaves 020 and the folder is refused,
    // not repaired, since others may already have put files in it.
    if (use == FolderUse::KeyAndSettings && (info.st_mode & kOthersWrite) != 0) {
        throw CertServiceError(ErrorKind::Store, QStringLiteral("A pasta \"%1\" pode ser alterada por outros usuários; "
                                              "corrija as permissões (chmod 700).")
                                   .arg(folder));
    }
    // Others may only look in (the 0755 a settings file's first write
    // leaves): nothing of theirs can be inside, so the folder is made the
    // user's alone, and the log says so.
    if (use == FolderUse::KeyAndSettings && (info.st_mode & kOthersAnyAccess) != 0) {
        if (::chmod(Native(folder).constData(), S_IRWXU) != 0) {
            throw CertServiceError(ErrorKind::Store,
                                   QStringLiteral("A pasta \"%1\" pode ser lida por outros usuários e suas permissões "
                                                  "não puderam ser corrigidas; corrija-as (chmod 700).")
                                       .arg(folder),
                                   SystemErrorText(errno));
        }
        qCWarning(privateFilesLog).noquote() << QStringLiteral("A pasta \"%1\" podia ser lida por outros usuários; suas permissões "
                                               "foram corrigidas para 700.")
                                    .arg(folder);
    }
}

bool CreatePrivateFile(const QString& path) {
    // O_EXCL joins the existence test and the creation in one step, so of two racing callers just
    // one gets true; a symbolic link at the name also counts as existing.
    const int fd = ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
        if (errno == EEXIST) {
            return false;
        }
        throw CertServiceError(ErrorKind::Store, QStringLiteral("Não foi possível criar o arquivo \"%1\".").arg(path), SystemErrorText(errno));
    }
    ::close(fd);
    return true;
}

void CheckDatabaseFile(const QString& path) {
    struct stat info {};
    if (!StatIfExists(path, info)) {
        return;
    }
    RefuseForeignOwner(path, info);
    // Mode 0640 leaves 040 and is refused; 0600 leaves 0 and passes.
    if ((info.st_mode & kOthersAnyAccess) != 0) {
        throw CertServiceError(ErrorKind::Store, ExposedStoreMessage(path));
    }
}

void CheckKeyFile(const QString& path) {
    struct stat info {};
    if (!StatIfExists(path, info)) {
        return;
    }
    RefuseForeignOwner(path, info);
    if ((info.st_mode & kOthersAnyAccess) != 0) {
        throw CertServiceError(ErrorKind::Store, QStringLiteral("A chave do repositório em \"%1\" pode ser lida ou alterada por "
                                              "outros usuários; corrija as permissões (chmod 600).")
                                   .arg(path));
    }
}

}  // namespace certservice::storage
