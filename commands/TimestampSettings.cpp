/*
 * Keeps the timestamp choice in an INI file through QSettings and turns it into the servers a
 * signature asks. Reading and writing accept a choice that is on with an empty list; ServersToSign
 * is where that state is refused.
 */
#include "CoreOnly.h"

#include "TimestampSettings.h"

#include "CertServiceError.h"
#include "SettingsFile.h"
#include "TimestampText.h"
#include "Timestamps.h"

#include <QSettings>
#include <QUrl>

namespace commands {

namespace {

const QString kEnabledKey = QStringLiteral("carimboDoTempo/ligado");
const QString kServersKey = QStringLiteral("carimboDoTempo/servidores");

}  // namespace

TimestampChoice ReadTimestampChoice() {
    const QSettings settings(certservice::PrivateSettingsFile(false), QSettings::IniFormat);
    TimestampChoice choice;
    choice.enabled = settings.value(kEnabledKey, false).toBool();
    // Entries are trimmed and blank ones dropped here, so a stored list of nothing but spaces
    // counts as empty in ServersToSign.
    for (const QString& server : settings.value(kServersKey).toStringList()) {
        if (!server.trimmed().isEmpty()) {
            choice.servers << server.trimmed();
        }
    }
    return choice;
}

void WriteTimestampChoice(const TimestampChoice& choice) {
    const QString fileName = certservice::PrivateSettingsFile(true);
    QSettings settings(fileName, QSettings::IniFormat);
    settings.setValue(kEnabledKey, choice.enabled);
    settings.setValue(kServersKey, choice.servers);
    // QSettings otherwise delays its write, and status() would then be read before a failure could
    // show.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        throw certservice::CertServiceError(certservice::ErrorKind::Output,
            QStringLiteral("Não foi possível gravar a configuração em \"%1\".").arg(fileName));
    }
}

QStringList ServersToSign(const TimestampChoice& choice) {
    // Off wins over the list: stored servers stay in the settings but are not returned.
    if (!choice.enabled) {
        return {};
    }
    if (choice.servers.isEmpty()) {
        throw certservice::CertServiceError(certservice::ErrorKind::Input,
            QStringLiteral("O carimbo do tempo está ligado, mas nenhum servidor foi indicado: inclua um em "
                           "\"Servidores de carimbo do tempo…\" ou desligue o carimbo."));
    }
    return choice.servers;
}

bool IsServerAddress(const QString& text) {
    // Strict parsing rejects malformed text instead of repairing it. A bare word parses as a path,
    // without scheme or host, and so gives false.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString TestTimestampServer(const QString& server) {
    const certservice::TimestampServerAnswer answer = certservice::TryTimestampServer(server);
    // One arg call fills all three places in a single pass, so a "%2" inside the server's address
    // is not taken for a placeholder.
    return QStringLiteral("O servidor %1 deu um carimbo do tempo válido: %2, por %3.")
        .arg(server, LocalTime(answer.time), answer.authorityName);
}

}  // namespace commands
