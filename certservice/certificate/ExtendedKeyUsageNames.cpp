/*
 * Maps dotted usage OIDs to a display name and an enum value through one constant table. Both
 * lookups go through the same exact-match scan, so they differ only in what they give for an OID
 * outside the table.
 */
#include "ExtendedKeyUsageNames.h"

#include "CertService.h"

namespace certservice {

namespace {

struct NamedUsage {
    const char* oid;
    const char* name;  // UTF-8
    int ekuName;
};

// A row may have a name and still be EkuName::Other: "1.3.6.1.5.5.7.3.8" gives "Carimbo do tempo"
// and Other, so Other does not mean that the usage is unnamed.
constexpr NamedUsage kNamedUsages[] = {
    {"2.5.29.37.0", "Qualquer finalidade", EkuName::Other},
    {"1.3.6.1.5.5.7.3.1", "Autenticação de servidor", EkuName::ServerAuth},
    {"1.3.6.1.5.5.7.3.2", "Autenticação de cliente", EkuName::ClientAuth},
    {"1.3.6.1.5.5.7.3.3", "Assinatura de código", EkuName::CodeSigning},
    {"1.3.6.1.5.5.7.3.4", "Proteção de e-mail", EkuName::EmailProtection},
    {"1.3.6.1.5.5.7.3.8", "Carimbo do tempo", EkuName::Other},
    {"1.3.6.1.5.5.7.3.9", "Assinatura de respostas OCSP", EkuName::Other},
    {"1.3.6.1.4.1.311.20.2.2", "Logon com cartão inteligente", EkuName::SmartCardLogon},
    {"1.3.6.1.4.1.311.10.3.4", "Sistema de arquivos com criptografia (EFS)", EkuName::EncryptingFileSystem},
    {"1.3.6.1.4.1.311.10.3.12", "Assinatura de documentos", EkuName::Other},
};

// The result points into the constant table and stays valid; null means no row matches.
const NamedUsage* Find(const QString& dottedOid) {
    for (const NamedUsage& usage : kNamedUsages) {
        if (dottedOid == QLatin1String(usage.oid)) {
            return &usage;
        }
    }
    return nullptr;
}

}  // namespace

QString ExtendedKeyUsageName(const QString& dottedOid) {
    const NamedUsage* usage = Find(dottedOid);
    return usage != nullptr ? QString::fromUtf8(usage->name) : QString();
}

int ExtendedKeyUsageEkuName(const QString& dottedOid) {
    const NamedUsage* usage = Find(dottedOid);
    return usage != nullptr ? usage->ekuName : EkuName::Other;
}

}  // namespace certservice
