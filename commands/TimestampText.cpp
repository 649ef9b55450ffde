/*
 * Puts timestamps into words at three levels, each built on the one before: an instant, one
 * timestamp, and the list for a whole set of signers. A timestamp that is not trusted still counts
 * as one in that list, with its problem on the line.
 */
#include "CoreOnly.h"

#include "TimestampText.h"

namespace commands {

QString HoraLocal(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    const int offset = local.offsetFromUtc();
    // The sign is set apart so that quotient and remainder come from a positive number: an offset
    // of -12600 seconds gives 210 minutes, written as -03:30.
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    return QStringLiteral("%1 (UTC%2%3:%4)")
        .arg(local.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")), offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString TextoDoCarimbo(const certservice::ISignatureTimestamp& carimbo) {
    QString texto = QStringLiteral("%1, por %2").arg(HoraLocal(carimbo.Time()), carimbo.AuthorityName());
    if (!carimbo.IsTrusted()) {
        texto += QStringLiteral(" (carimbo não confiável: %1)").arg(carimbo.Problem());
    }
    return texto;
}

QString CarimbosDasAssinaturas(const QList<SignerChain>& cadeias) {
    QStringList linhas;
    bool algum = false;
    for (const SignerChain& cadeia : cadeias) {
        const QString nome = cadeia.signer->GetInfo(certservice::CertInfo::SubjectSimpleName);
        if (cadeia.timestamp) {
            algum = true;
            linhas << QStringLiteral("%1: %2").arg(nome, TextoDoCarimbo(*cadeia.timestamp));
        } else {
            linhas << QStringLiteral("%1: sem carimbo do tempo").arg(nome);
        }
    }
    // Without a single timestamp, the lines gathered so far are dropped.
    if (!algum) {
        return {};
    }
    return QStringLiteral("Carimbo do tempo das assinaturas:\n") + linhas.join(QLatin1Char('\n'));
}

}  // namespace commands
