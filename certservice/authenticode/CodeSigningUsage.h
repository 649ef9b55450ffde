#pragma once

// Whether a certificate's usages allow code signing: a key usage extension,
// when present, must allow digital signature; an extended key usage, when
// present, must name code signing.

#include <QString>

#include <openssl/x509.h>

#include <optional>

namespace certservice::authenticode {

// Why the certificate may not sign code, as the end of a sentence ("o uso
// da chave não permite assinatura digital"); nullopt when it may.
std::optional<QString> CodeSigningRefusal(X509* certificate);

}  // namespace certservice::authenticode
