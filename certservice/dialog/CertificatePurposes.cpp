/*
 * Turns a certificate's usage extensions into Portuguese lines telling what it is for. Extended
 * key usages win: when that extension is present, the plain key usage is not even read. A list
 * still empty after this choice gets one catch-all line, so the caller has at least one line to
 * show.
 */
#include "CertificatePurposes.h"

#include "certificate/ExtendedKeyUsageNames.h"

namespace certservice {

namespace {

// The name the details give the usage, so that the two never differ.
QString PurposeOfEku(const IEKU& eku) {
    const QString name = ExtendedKeyUsageName(eku.OID());
    // A usage without a known name still gets a line, with its OID in the text, rather than being
    // dropped.
    return name.isEmpty() ? QStringLiteral("Outra finalidade (%1)").arg(eku.OID()) : name;
}

QStringList PurposesOfKeyUsage(const IKeyUsage& usage) {
    // Table order is display order: digital signature and key encipherment together give
    // "Assinatura digital", then "Cifragem de chaves".
    const struct {
        bool enabled;
        const char16_t* purpose;
    } usages[] = {
        {usage.IsDigitalSignatureEnabled(), u"Assinatura digital"},
        {usage.IsNonRepudiationEnabled(), u"Não repúdio"},
        {usage.IsKeyEnciphermentEnabled(), u"Cifragem de chaves"},
        {usage.IsDataEnciphermentEnabled(), u"Cifragem de dados"},
        {usage.IsKeyAgreementEnabled(), u"Acordo de chaves"},
        {usage.IsKeyCertSignEnabled(), u"Assinatura de certificados"},
        {usage.IsCRLSignEnabled(), u"Assinatura de CRLs"},
        {usage.IsEncipherOnlyEnabled(), u"Somente cifragem"},
        {usage.IsDecipherOnlyEnabled(), u"Somente decifragem"},
    };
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
        // Items are numbered from 1, so the loop includes Count() itself.
        for (int index = 1; index <= ekus->Count(); ++index) {
            purposes.append(PurposeOfEku(*As<IEKU>(ekus->Item(index))));
        }
    } else if (const auto usage = certificate.KeyUsage(); usage->IsPresent()) {
        purposes = PurposesOfKeyUsage(*usage);
    }
    // Restricted by neither extension: good for every purpose, which is not
    // the same as naming the any-purpose usage.
    if (purposes.isEmpty()) {
        purposes.append(QStringLiteral("Todas as finalidades"));
    }
    return purposes;
}

}  // namespace certservice
