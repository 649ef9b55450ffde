/*
 * Keeps the timestamp choice in an INI file and turns it into the list of servers a signature
 * asks. Reading and writing each open their own QSettings on the same path, so no choice is held
 * here between calls. ServidoresParaAssinar works on the choice it is given, not on the file.
 * Neither it nor the saving looks at the form of an address: EnderecoDeServidorValido is a
 * separate step for the caller.
 */
#include "CoreOnly.h"

#include "TimestampSettings.h"

#include "CertServiceError.h"
#include "ServiceEnvironment.h"
#include "TimestampText.h"
#include "Timestamps.h"

#include <QDir>
#include <QSettings>
#include <QUrl>

namespace commands {

namespace {

const QString kLigado = QStringLiteral("carimboDoTempo/ligado");
const QString kServidores = QStringLiteral("carimboDoTempo/servidores");

QString ConfigFile() {
    return certservice::CurrentPaths().configFolder + QStringLiteral("/chancela.conf");
}

}  // namespace

EscolhaDoCarimbo LerEscolhaDoCarimbo() {
    const QSettings settings(ConfigFile(), QSettings::IniFormat);
    EscolhaDoCarimbo escolha;
    escolha.ligado = settings.value(kLigado, false).toBool();
    for (const QString& servidor : settings.value(kServidores).toStringList()) {
        // Blank entries are dropped, so a stored list holding only spaces reads as no server at
        // all.
        if (!servidor.trimmed().isEmpty()) {
            escolha.servidores << servidor.trimmed();
        }
    }
    return escolha;
}

void GravarEscolhaDoCarimbo(const EscolhaDoCarimbo& escolha) {
    const QString fileName = ConfigFile();
    QDir().mkpath(certservice::CurrentPaths().configFolder);
    QSettings settings(fileName, QSettings::IniFormat);
    settings.setValue(kLigado, escolha.ligado);
    settings.setValue(kServidores, escolha.servidores);
    // QSettings may put off its writing: without sync() the status below could be read before the
    // file was written, and a failed write would go unreported.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        throw certservice::CertServiceError(certservice::ErrorKind::Output,
            QStringLiteral("Não foi possível gravar a configuração em \"%1\".").arg(fileName));
    }
}

QStringList ServidoresParaAssinar(const EscolhaDoCarimbo& escolha) {
    if (!escolha.ligado) {
        return {};
    }
    if (escolha.servidores.isEmpty()) {
        throw certservice::CertServiceError(certservice::ErrorKind::Input,
            QStringLiteral("O carimbo do tempo está ligado, mas nenhum servidor foi indicado: inclua um em "
                           "\"Servidores de carimbo do tempo…\" ou desligue o carimbo."));
    }
    return escolha.servidores;
}

bool EnderecoDeServidorValido(const QString& texto) {
    const QUrl url(texto.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A bare "servidor/tsa" parses as a relative path and fails for want of a host; an ftp address
    // with a host fails on its scheme.
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString TestarServidorDeCarimbo(const QString& servidor) {
    const certservice::TimestampServerAnswer resposta = certservice::TryTimestampServer(servidor);
    // All three values go into one arg() call, so a "%20" inside the address is not taken for a
    // placeholder.
    return QStringLiteral("O servidor %1 deu um carimbo do tempo válido: %2, por %3.")
        .arg(servidor, HoraLocal(resposta.time), resposta.authorityName);
}

}  // namespace commands
