/*
 * Builds the timestamp wording in layers: LocalTime formats the moment, TimestampText adds the
 * authority and any problem, and SignatureTimestampsText puts one such text after each signer's
 * name.
 */
#include "CoreOnly.h"

#include "TimestampText.h"

namespace commands {

QString LocalTime(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    const int offset = local.offsetFromUtc();
    // The sign is dropped before dividing and written separately: -12600 seconds gives 210
    // minutes, shown as "-03:30". A zero offset takes the plus sign.
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    return QStringLiteral("%1 (UTC%2%3:%4)")
        .arg(local.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")), offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString TimestampText(const certservice::ISignatureTimestamp& timestamp) {
    QString text = QStringLiteral("%1, por %2").arg(LocalTime(timestamp.Time()), timestamp.AuthorityName());
    if (!timestamp.IsTrusted()) {
        text += QStringLiteral(" (carimbo não confiável: %1)").arg(timestamp.Problem());
    }
    return text;
}

QString SignatureTimestampsText(const QList<SignerChain>& chains) {
    QStringList lines;
    // Lines are gathered for signers without a timestamp too, since a later signer may have one;
    // if none does, they are all discarded.
    bool any = false;
    for (const SignerChain& chain : chains) {
        const QString name = chain.signer->GetInfo(certservice::CertInfo::SubjectSimpleName);
        if (chain.timestamp) {
            any = true;
            lines << QStringLiteral("%1: %2").arg(name, TimestampText(*chain.timestamp));
        } else {
            lines << QStringLiteral("%1: sem carimbo do tempo").arg(name);
        }
    }
    if (!any) {
        return {};
    }
    return QStringLiteral("Carimbo do tempo das assinaturas:\n") + lines.join(QLatin1Char('\n'));
}

}  // namespace commands
