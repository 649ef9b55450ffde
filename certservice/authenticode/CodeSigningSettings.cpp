#include "CodeSigningSettings.h"

#include "CertServiceError.h"
#include "SettingsFile.h"

#include <QSettings>
#include <QUrl>

namespace certservice {

QString CodeSigningDescriptionUrl() {
    static const QString kKey = QStringLiteral("assinaturaDeCodigo/host");
    const QString fileName = PrivateSettingsFile(false);
    const QString host = QSettings(fileName, QSettings::IniFormat).value(kKey).toString().trimmed();
    // No publisher's site known: an address made up here would send every
    // reader of the signature to a page nobody publishes.
    if (host.isEmpty()) {
        return {};
    }
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host, QUrl::StrictMode);
    url.setPath(QStringLiteral("/descricao.pdf"));
    if (!url.isValid() || url.host().isEmpty()) {
        throw CertServiceError(ErrorKind::Input, QStringLiteral("A configuração assinaturaDeCodigo/host de \"%1\" não é um nome "
                                              "de servidor válido: \"%2\".")
                                   .arg(fileName, host));
    }
    return QString::fromLatin1(url.toEncoded());
}

}  // namespace certservice
