/*
 * Builds the report as one string: the basic fields and names first, then three appenders that
 * take the same string by reference and add their sections in a fixed order. The service's
 * collections are counted from 1, so the loops run from 1 up to and including the count. A
 * section's heading is written before its content is looked at, and so stays even when nothing
 * follows it.
 */
#include "CoreOnly.h"

#include "CertificateReport.h"

#include <QLocale>

using namespace certservice;

namespace commands {
namespace {

const QString kLineBreak = QStringLiteral("\r\n");

QString YesOrNo(bool value) {
    return value ? QStringLiteral("Sim") : QStringLiteral("Não");
}

// The separator of the system's numeric short date ("/" in most locales,
// "." or "-" in others): the first character of the short format that is not
// a day, month or year letter. A format that spells the month out, or
// separates with spaces, has no such separator; "/" stands in.
QChar DateSeparator() {
    const QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
    // "MMM" also matches inside "MMMM", so both the short and the full month name end at the last
    // return. Of the numeric formats, "dd/MM/yy" gives "/" and "yyyy-MM-dd" gives "-".
    if (!format.contains(QStringLiteral("MMM"))) {
        for (const QChar character : format) {
            if (!character.isLetter()) {
                // The first character that is not a letter decides: "d. M. yyyy" gives ".", and
                // the space after it is never reached.
                return character.isSpace() ? QLatin1Char('/') : character;
            }
        }
    }
    return QLatin1Char('/');
}

// DD/MM/YYYY in local time, without the time of day.
QString ShortDate(const QDateTime& moment) {
    // The system's format supplies the separator alone; the order stays day, month, year. With
    // "-", 5 March 2031 reads 05-03-2031. The change to local time can move the day: 01:00 UTC on
    // 1 January is still 31/12 at UTC-3.
    const QString separator = DateSeparator();
    return moment.toLocalTime().date().toString(QStringLiteral("dd") + separator +
                                                QStringLiteral("MM") + separator +
                                                QStringLiteral("yyyy"));
}

// The prefix of each extended key usage line, by EKU name; nothing for the
// names the report does not list.
QString EkuLabel(int name) {
    // The parenthesis is left open for the caller, which adds the OID and closes it: "Autent. de
    // servidor (1.3.6.1.5.5.7.3.1)". An empty result tells the caller to write no line.
    switch (name) {
    case EkuName::Other: return QStringLiteral("Outro (");
    case EkuName::ServerAuth: return QStringLiteral("Autent. de servidor (");
    case EkuName::ClientAuth: return QStringLiteral("Autent. de cliente (");
    case EkuName::CodeSigning: return QStringLiteral("Assinatura de código (");
    case EkuName::EmailProtection: return QStringLiteral("Proteção de e-mail (");
    case EkuName::SmartCardLogon: return QStringLiteral("Smart card logon (");
    case EkuName::EncryptingFileSystem: return QStringLiteral("EFS (");
    default: return {};
    }
}

}  // namespace

QString CertificateReport(const std::shared_ptr<ICertificate2>& certificate, const FieldText& field) {
    // The default FieldText is an empty std::function, and calling one throws
    // std::bad_function_call, so it is tested first and the text then passes unchanged.
    const auto shown = [&field](const QString& text) { return field ? field(text) : text; };
    QString report;
    report += QStringLiteral("INFORMAÇÕES BÁSICAS:") + kLineBreak + kLineBreak;
    report += QStringLiteral("Versão: ") + QString::number(certificate->Version()) + kLineBreak + kLineBreak;
    report += QStringLiteral("Número de série: ") + certificate->SerialNumber() + kLineBreak + kLineBreak;
    report += QStringLiteral("Validade: ") + ShortDate(certificate->ValidFromDate()) +
              QStringLiteral(" - ") + ShortDate(certificate->ValidToDate()) + kLineBreak + kLineBreak;
    report += QStringLiteral("Imp. digital: ") + certificate->Thumbprint() + kLineBreak + kLineBreak;
    report += QStringLiteral("Chave privativa: ") + YesOrNo(certificate->HasPrivateKey()) + kLineBreak +
              kLineBreak;
    // These are the full subject and issuer names. The table below repeats both labels for the
    // simple names, so each label appears twice in the report with different text.
    report += QStringLiteral("Nome Assunto: ") + shown(certificate->SubjectName()) + kLineBreak + kLineBreak;
    report += QStringLiteral("Nome Emissor: ") + shown(certificate->IssuerName()) + kLineBreak + kLineBreak;

    static const struct {
        const char16_t* label;
        int type;
    } kNames[] = {
        {u"Nome Assunto: ", CertInfo::SubjectSimpleName}, {u"Nome Emissor: ", CertInfo::IssuerSimpleName},
        {u"Email Assunto: ", CertInfo::SubjectEmailName}, {u"Email Emissor: ", CertInfo::IssuerEmailName},
        {u"UPN Assunto: ", CertInfo::SubjectUpn},         {u"UPN Emissor: ", CertInfo::IssuerUpn},
        {u"DNS Assunto: ", CertInfo::SubjectDnsName},     {u"DNS Emissor: ", CertInfo::IssuerDnsName},
    };
    for (const auto& name : kNames) {
        // The value is not tested for being empty: an empty text still leaves its label and the
        // blank line after it.
        report += QString::fromUtf16(name.label) + shown(certificate->GetInfo(name.type)) + kLineBreak + kLineBreak;
    }

    // The appenders work on this function's local string, so if one throws halfway, the partial
    // text is lost with it. A caller that uses an appender directly keeps whatever was added
    // before the throw.
    AcrescentarExtensoes(certificate, report);
    AcrescentarPropriedadesEstendidas(certificate, report);
    AcrescentarUsoDaChave(certificate, report);
    return report;
}

void AcrescentarExtensoes(const std::shared_ptr<ICertificate2>& certificate, QString& report) {
    report += QStringLiteral("EXTENSÕES:") + kLineBreak + kLineBreak;
    const auto extensions = certificate->Extensions();
    const int count = extensions->Count();
    for (int i = 1; i <= count; ++i) {
        const auto extension = As<IExtension>(extensions->Item(i));
        const auto oid = extension->OID();
        report += oid->FriendlyName() + QStringLiteral(" (") + oid->Value() + QStringLiteral("):") +
                  kLineBreak + extension->EncodedData()->Format(true) + kLineBreak + kLineBreak;
    }
}

void AcrescentarPropriedadesEstendidas(const std::shared_ptr<ICertificate2>& certificate, QString& report) {
    report += QStringLiteral("PROPRIEDADES ESTENDIDAS:") + kLineBreak + kLineBreak;
    const auto properties = certificate->ExtendedProperties();
    const int count = properties->Count();
    // Created once for the whole loop, and also when no property turns out to need it.
    const auto utilities = CoUtilities::Create();
    for (int i = 1; i <= count; ++i) {
        const auto property = As<IExtendedProperty>(properties->Item(i));
        // The token a key lives on, for a certificate listed from one.
        if (property->PropID() == PropId::KeyProviderInfo) {
            // This value is read as UTF-8 text, whereas the MD5 hash further down is 16 raw bytes
            // and has to be turned into hexadecimal to be readable.
            report += QStringLiteral("Chave no token: ") + QString::fromUtf8(property->Value(Encoding::Binary)) +
                      kLineBreak + kLineBreak;
            continue;
        }
        // Of the others, only the MD5 hash of the subject public key is shown.
        if (property->PropID() != PropId::SubjectPublicKeyMd5Hash) {
            continue;
        }
        report += QStringLiteral("Chave pública (MD5):") + kLineBreak +
                  utilities->BinaryToHex(property->Value(Encoding::Binary)) + kLineBreak + kLineBreak;
    }
}

void AcrescentarUsoDaChave(const std::shared_ptr<ICertificate2>& certificate, QString& report) {
    report += QStringLiteral("USO DA CHAVE:") + kLineBreak + kLineBreak;
    const auto keyUsage = certificate->KeyUsage();
    // Without the key usage extension the ten lines are left out, so that a missing extension does
    // not read as ten times "Não".
    if (keyUsage->IsPresent()) {
        // Not static, unlike the table of names: the values belong to this certificate and must be
        // read again on each call. All ten are read before the first line is appended, so a throw
        // here adds none of them.
        const struct {
            const char16_t* label;
            bool value;
        } lines[] = {
            {u"Marcado como critico: ", keyUsage->IsCritical()},
            {u"Assinatura digital: ", keyUsage->IsDigitalSignatureEnabled()},
            {u"Não-repudio: ", keyUsage->IsNonRepudiationEnabled()},
            {u"Cifragem de chaves: ", keyUsage->IsKeyEnciphermentEnabled()},
            {u"Cifragem de dados: ", keyUsage->IsDataEnciphermentEnabled()},
            {u"Acordo de chaves: ", keyUsage->IsKeyAgreementEnabled()},
            {u"Assinatura de certificados: ", keyUsage->IsKeyCertSignEnabled()},
            {u"Assinatura de CRLs: ", keyUsage->IsCRLSignEnabled()},
            {u"Somente cifragem: ", keyUsage->IsEncipherOnlyEnabled()},
            {u"Somente decifragem: ", keyUsage->IsDecipherOnlyEnabled()},
        };
        for (const auto& line : lines) {
            report += QString::fromUtf16(line.label) + YesOrNo(line.value) + kLineBreak;
        }
        report += kLineBreak;
    }

    report += QStringLiteral("USO EXTENDIDO DA CHAVE:") + kLineBreak + kLineBreak;
    const auto extendedKeyUsage = certificate->ExtendedKeyUsage();
    const auto ekus = extendedKeyUsage->EKUs();
    const int count = ekus->Count();
    for (int i = 1; i <= count; ++i) {
        // When the extension is absent each turn is skipped, and only the heading remains.
        if (!extendedKeyUsage->IsPresent()) {
            continue;
        }
        const auto eku = As<IEKU>(ekus->Item(i));
        const QString label = EkuLabel(eku->Name());
        // A usage that EkuLabel does not know is dropped silently, though it is included in the
        // count.
        if (!label.isEmpty()) {
            report += label + eku->OID() + QStringLiteral(")") + kLineBreak;
        }
    }
}

}  // namespace commands
