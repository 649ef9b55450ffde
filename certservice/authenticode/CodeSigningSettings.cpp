#include "CodeSigningSettings.h"

#include "CertServiceError.h"
#include "SettingsFile.h"
#include "ServiceLog.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QUrl>

namespace certservice {

QString CodeSigningDescriptionUrl() {
    static const QString kKey = QStringLiteral("assinaturaDeCodigo/host");
    // Files signed at once read the setting on several threads, and the
    // first may be writing the default while another reads: such a reader
    // found the key with an empty value. One at a time in this process;
    // QSettings' own lock file orders other processes.
    static QMutex settingsFile;
    const QMutexLocker locked(&settingsFile);
    const QString fileName = PrivateSettingsFile(true);
    QSettings settings(fileName, QSettings::IniFormat);
    QString host = settings.value(kKey).toString().trimmed();
    if (!settings.contains(kKey)) {
        // The default, written where the user can see and change it. A
        // setting that cannot be saved costs no signature: it is logged and
        // the default serves this time.
        host = QStringLiteral("localhost");
        settings.setValue(kKey, host);
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            qCWarning(chancelaLog).noquote()
                << QStringLiteral("Não foi possível gravar a configuração %1 em \"%2\"; vale \"%3\" desta vez.")
                       .arg(kKey, fileName, host);
        }
    }
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host, QUrl::StrictMode);
    url.setPath(QStringLiteral("/descricao.pdf"));
    if (host.isEmpty() || !url.isValid() || url.host().isEmpty()) {
        throw CertServiceError(ErrorKind::Input, QStringLiteral("A configuração assinaturaDeCodigo/host de \"%1\" não é um nome "
                                              "de servidor válido: \"%2\".")
                                   .arg(fileName, host));
    }
    return QString::fromLatin1(url.toEncoded());
}

}  // namespace certservice
