/*
 * Builds the description URL for code signatures from a host kept in chancela.conf, writing a
 * default there when none is set.
 */
#include "CoreOnly.h"

#include "CodeSigningUrl.h"

#include "ServiceEnvironment.h"

#include <QDir>
#include <QSettings>

namespace cli {

QString CodeSigningDescriptionUrl() {
    const QString folder = certservice::CurrentPaths().configFolder;
    QSettings settings(QDir(folder).filePath(QStringLiteral("chancela.conf")), QSettings::IniFormat);
    const QString key = QStringLiteral("assinaturaDeCodigo/host");
    QString host = settings.value(key).toString().trimmed();
    // A host of only spaces was trimmed to empty, so it too is replaced by localhost.
    if (host.isEmpty()) {
        host = QStringLiteral("localhost");
        QDir().mkpath(folder);
        settings.setValue(key, host);
        settings.sync();
    }
    return QStringLiteral("http://%1/descricao.pdf").arg(host);
}

}  // namespace cli
