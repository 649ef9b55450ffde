#include "CoreOnly.h"

#include "TimestampText.h"

namespace commands {

QString HoraLocal(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    const int offset = local.offsetFromUtc();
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

}  // namespace commands
