#include "CoreOnly.h"

#include "CertificateNames.h"

#include <QRegularExpression>
#include <QTimeZone>

using namespace certservice;

namespace commands {

QStringList IcpBrasilNumbers(const ICertificate2& certificate) {
    static const QString kSubjectAlternativeName = QStringLiteral("2.5.29.17");
    // The parser's text of the alternative names: "CPF: 390.533.447-05",
    // "CNPJ (2.16.76.1.3.3): 12.345.678/0001-90".
    static const QRegularExpression kNumber(QStringLiteral("\\b(?:CPF|CNPJ)\\b[^:\\n]*:\\s*([0-9][0-9./-]*)"));
    QStringList numbers;
    const auto extensions = certificate.Extensions();
    for (int i = 1; i <= extensions->Count(); ++i) {
        const auto extension = As<IExtension>(extensions->Item(i));
        if (extension->OID()->Value() != kSubjectAlternativeName) {
            continue;
        }
        const QString text = extension->EncodedData()->Format(true);
        for (auto match = kNumber.globalMatch(text); match.hasNext();) {
            QString digits = match.next().captured(1);
            digits.remove(QRegularExpression(QStringLiteral("[./-]")));
            numbers << digits;
        }
    }
    return numbers;
}

bool NamesCertificate(const ICertificate2& certificate, const QString& given) {
    const QString wanted = given.trimmed();
    if (wanted.isEmpty()) {
        return false;
    }
    if (certificate.GetInfo(CertInfo::SubjectSimpleName).contains(wanted, Qt::CaseInsensitive)) {
        return true;
    }
    QString digits = wanted;
    digits.remove(QRegularExpression(QStringLiteral("[./-]")));
    static const QRegularExpression kDigits(QStringLiteral("^[0-9]{11}$|^[0-9]{14}$"));
    return kDigits.match(digits).hasMatch() && IcpBrasilNumbers(certificate).contains(digits);
}

QString DayText(const QDateTime& time) {
    // Qt's own zone data, read once: toLocalTime() goes through the C
    // library, which looks at /etc/localtime again for every date, and a
    // listing shows two dates for each of its rows.
    static const QTimeZone local = QTimeZone::systemTimeZone();
    return time.toTimeZone(local).toString(QStringLiteral("dd/MM/yyyy"));
}

QString ValidityText(const ICertificate2& certificate) {
    return QStringLiteral("%1 a %2").arg(DayText(certificate.ValidFromDate()), DayText(certificate.ValidToDate()));
}

}  // namespace commands
