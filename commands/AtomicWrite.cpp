#include "CoreOnly.h"

#include "AtomicWrite.h"

#include "CertServiceError.h"
#include "SystemReason.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <sys/stat.h>

using certservice::CertServiceError;
using certservice::ErrorKind;

namespace commands {
namespace {

QString WriteFailure(const QString& fileName, const QString& reason) {
    return QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2.").arg(fileName, reason);
}

// QSaveFile keeps no errno of its own; the one left by the failing system
// call is read straight after it. Where Qt failed without one (a check of
// its own), its text stands as the detail and the reason stays general.
[[noreturn]] void Fail(const QString& fileName, int error, const QSaveFile& file) {
    const QString reason = error != 0 ? SystemReason(error) : QStringLiteral("erro de gravação");
    throw CertServiceError(ErrorKind::Output, WriteFailure(fileName, reason), file.errorString());
}

// QSaveFile would rename its temporary file over a device or a pipe (and
// fail late on a folder): only a regular file, or none, is replaced.
void RefuseWhatIsNoRegularFile(const QString& fileName) {
    struct stat status {};
    if (::stat(QFile::encodeName(fileName).constData(), &status) != 0) {
        return;  // none yet, or unreachable: QSaveFile gives the reason
    }
    if (S_ISDIR(status.st_mode)) {
        throw CertServiceError(ErrorKind::Output, WriteFailure(fileName, SystemReason(EISDIR)));
    }
    if (!S_ISREG(status.st_mode)) {
        throw CertServiceError(ErrorKind::Output, WriteFailure(fileName, QStringLiteral("não é um arquivo comum")));
    }
}

}  // namespace

void WriteFileAtomically(const QString& fileName, QByteArrayView bytes) {
    RefuseWhatIsNoRegularFile(fileName);
    QSaveFile file(fileName);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        Fail(fileName, errno, file);
    }
    errno = 0;
    if (file.write(bytes.data(), bytes.size()) != bytes.size()) {
        const int error = errno;
        file.cancelWriting();
        Fail(fileName, error, file);
    }
    errno = 0;
    if (!file.commit()) {
        Fail(fileName, errno, file);
    }
}

}  // namespace commands
