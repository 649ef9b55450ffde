/*
 * Writes byte pieces to a target through QSaveFile, so the target changes only at the final
 * commit. A target that is a folder or not a plain file is refused first; then the temporary file
 * is opened, restricted if asked, filled in order and committed. System errors go through Fail,
 * which turns errno into a short reason for the user.
 */
#include "WholeFileWriter.h"

#include "CertServiceError.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <sys/stat.h>

namespace certservice::storeio {

namespace {

// An errno still at 0, when Qt fails without a system error, gets the default text.
QString Reason(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("permissão negada");
    case ENOENT:
        return QStringLiteral("a pasta não existe");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("o disco está cheio");
    case EROFS:
        return QStringLiteral("o disco só permite leitura");
    case EISDIR:
        return QStringLiteral("é uma pasta");
    default:
        return QStringLiteral("erro de gravação");
    }
}

[[noreturn]] void Fail(const QString& fileName, int error, const QString& detail) {
    throw CertServiceError(ErrorKind::Output, QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2.").arg(fileName, Reason(error)),
                           detail);
}

}  // namespace

void WriteWholeFile(const QString& fileName, QByteArrayView bytes, FileAccess access) {
    WriteWholeFile(fileName, std::vector<QByteArrayView>{bytes}, access);
}

void WriteWholeFile(const QString& fileName, const std::vector<QByteArrayView>& pieces, FileAccess access) {
    const QFileInfo target(fileName);
    if (target.isDir()) {
        Fail(fileName, EISDIR, {});
    }
    // A device or a pipe exists without being a plain file, and the rename at commit would put a
    // plain file in its place.
    if (target.exists() && !target.isFile()) {
        throw CertServiceError(ErrorKind::Output,
            QStringLiteral("Não foi possível gravar o arquivo \"%1\": não é um arquivo comum.").arg(fileName));
    }
    QSaveFile file(fileName);
    // Cleared before each Qt call whose errno is reported, so that Reason isn't given an error
    // left by earlier work.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        Fail(fileName, errno, file.errorString());
    }
    // The temporary file is the one renamed over the target, so its mode is
    // the mode the key ends up with.
    if (access == FileAccess::OwnerOnly && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        // Kept before cancelWriting, which can change errno.
        const int error = errno;
        file.cancelWriting();
        Fail(fileName, error, QStringLiteral("fchmod"));
    }
    for (QByteArrayView piece : pieces) {
        errno = 0;
        if (file.write(piece.data(), piece.size()) != piece.size()) {
            const int error = errno;
            file.cancelWriting();
            Fail(fileName, error, file.errorString());
        }
    }
    errno = 0;
    if (!file.commit()) {
        Fail(fileName, errno, file.errorString());
    }
}

}  // namespace certservice::storeio
