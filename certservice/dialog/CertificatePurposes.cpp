/*
 * Turns a certificate's usage extensions into the Portuguese phrases shown to the user. The
 * extended key usage is asked first and, once present, decides alone: the key usage is then not
 * read at all. An extended usage is named by its enum value, failing that by its OID, and an OID
 * without a phrase is shown as it is, so no usage is dropped from the list.
 */
#include "CertificatePurposes.h"

namespace certservice {

namespace {

QString PurposeOfOtherEku(const QString& oid) {
    if (oid == QLatin1String("1.3.6.1.5.5.7.3.8")) {
        return QStringLiteral("Carimbo de tempo");
    }
    if (oid == QLatin1String("1.3.6.1.5.5.7.3.9")) {
        return QStringLiteral("Assinatura de respostas OCSP");
    }
    if (oid == QLatin1String("2.5.29.37.0")) {
        return QStringLiteral("Todas as finalidades");
    }
    return QStringLiteral("Outra finalidade (%1)").arg(oid);
}

QString PurposeOfEku(const IEKU& eku) {
    switch (eku.Name()) {
    case EkuName::ServerAuth:
        return QStringLiteral("Autenticação de servidor");
    case EkuName::ClientAuth:
        return QStringLiteral("Autenticação de cliente");
    case EkuName::CodeSigning:
        return QStringLiteral("Assinatura de código");
    case EkuName::EmailProtection:
        return QStringLiteral("Proteção de e-mail");
    case EkuName::SmartCardLogon:
        return QStringLiteral("Logon com cartão inteligente");
    case EkuName::EncryptingFileSystem:
        return QStringLiteral("Criptografia de arquivos (EFS)");
    // Usages without a case above are told apart by OID, so 1.3.6.1.5.5.7.3.9 still gets its OCSP
    // phrase.
    default:
        return PurposeOfOtherEku(eku.OID());
    }
}

QStringList PurposesOfKeyUsage(const IKeyUsage& usage) {
    const struct {
        bool enabled;
        const char16_t* purpose;
    } usages[] = {
        {usage.IsDigitalSignatureEnabled(), u"Assinatura digital"},
        {usage.IsNonRepudiationEnabled(), u"Não-repúdio"},
        {usage.IsKeyEnciphermentEnabled(), u"Cifragem de chaves"},
        {usage.IsDataEnciphermentEnabled(), u"Cifragem de dados"},
        {usage.IsKeyAgreementEnabled(), u"Acordo de chaves"},
        {usage.IsKeyCertSignEnabled(), u"Assinatura de certificados"},
        {usage.IsCRLSignEnabled(), u"Assinatura de CRLs"},
        {usage.IsEncipherOnlyEnabled(), u"Somente cifragem"},
        {usage.IsDecipherOnlyEnabled(), u"Somente decifragem"},
    };
    // The phrases come out in table order, whatever the certificate holds: signature and key
    // encipherment give "Assinatura digital", then "Cifragem de chaves".
    QStringList purposes;
    for (const auto& entry : usages) {
        if (entry.enabled) {
            purposes.append(QString::fromUtf16(entry.purpose));
        }
    }
    return purposes;
}

}  // namespace

QStringList CertificatePurposes(const ICertificate2& certificate) {
    QStringList purposes;
    const auto extendedUsage = certificate.ExtendedKeyUsage();
    if (extendedUsage->IsPresent()) {
        const auto ekus = extendedUsage->EKUs();
        // The collection counts from 1: with a Count() of 2 the items read are 1 and 2.
        for (int index = 1; index <= ekus->Count(); ++index) {
            purposes.append(PurposeOfEku(*As<IEKU>(ekus->Item(index))));
        }
    } else if (const auto usage = certificate.KeyUsage(); usage->IsPresent()) {
        purposes = PurposesOfKeyUsage(*usage);
    }
    // Also reached when an extension is present but names nothing, such as a key usage with no bit
    // set, so the caller gets at least one entry.
    if (purposes.isEmpty()) {
        purposes.append(QStringLiteral("Todas as finalidades"));
    }
    return purposes;
}

}  // namespace certservice
