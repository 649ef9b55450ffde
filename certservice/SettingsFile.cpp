#include "SettingsFile.h"

#include "ServiceEnvironment.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace certservice {

QString SettingsFileName() {
    return CurrentPaths().configFolder + QStringLiteral("/chancela.conf");
}

QString PrivateSettingsFile(bool forWriting) {
    const QString fileName = SettingsFileName();
    const QByteArray path = QFile::encodeName(fileName);
    if (forWriting) {
        QDir().mkpath(CurrentPaths().configFolder);
        // O_EXCL: a file made meanwhile by another instance is left to the
        // check below, never truncated.
        const int created = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (created >= 0) {
            ::close(created);
        }
    }
    // The file itself, not what a link points to: a link is left as it is.
    struct stat status{};
    if (::lstat(path.constData(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 077) != 0) {
        ::chmod(path.constData(), status.st_mode & 0700);
    }
    return fileName;
}

}  // namespace certservice
