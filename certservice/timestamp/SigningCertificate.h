#pragma once

// The signed attributes that bind a signature to its signer's certificate
// (CAdES-BES): signing-certificate (RFC 2634, SHA-1) and
// signing-certificate-v2 (RFC 5035). Without them a certificate with the
// same issuer and serial, or the same key, could be put in the message in
// place of the one the signer meant.

#include <QString>

#include <openssl/cms.h>
#include <openssl/x509.h>

namespace certservice {

// Where a SignerInfo carries either attribute, its first certificate
// identifier must be the signer's certificate: the hash of its DER and, when
// given, its issuer and serial. Throws CertServiceError naming the signer
// when it names another certificate or cannot be read; a SignerInfo with
// neither attribute passes (plain CMS, as older signers make it).
void RequireSignerCertificateNamed(CMS_SignerInfo* signerInfo, X509* certificate, const QString& signerName);

}  // namespace certservice
