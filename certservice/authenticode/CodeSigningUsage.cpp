/*
 * Reads a certificate's usages from its extensions through OpenSSL and returns the first reason
 * that bars it from signing code, if there is one.
 */
#include "CodeSigningUsage.h"

#include <openssl/x509v3.h>

namespace certservice::authenticode {

std::optional<QString> CodeSigningRefusal(X509* certificate) {
    const uint32_t flags = X509_get_extension_flags(certificate);
    // Tested first, since usages read from damaged extensions would mean nothing.
    if ((flags & EXFLAG_INVALID) != 0) {
        return QStringLiteral("as extensões do certificado estão danificadas");
    }
    if ((flags & EXFLAG_KUSAGE) != 0 && (X509_get_key_usage(certificate) & KU_DIGITAL_SIGNATURE) == 0) {
        return QStringLiteral("o uso da chave não permite assinatura digital");
    }
    if ((flags & EXFLAG_XKUSAGE) != 0 && (X509_get_extended_key_usage(certificate) & XKU_CODE_SIGN) == 0) {
        return QStringLiteral("o uso estendido da chave não inclui assinatura de código");
    }
    return std::nullopt;
}

}  // namespace certservice::authenticode
