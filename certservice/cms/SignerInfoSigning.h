#pragma once

// Adding one SignerInfo to a SignedData message: SHA-256 over the document,
// RSA PKCS #1 v1.5 or ECDSA by the signer's key, the signed attributes of
// SignedAttributes.h and the certificates its IncludeOption asks for.
//
// PrepareSigning does everything that can fail for a reason the user can
// mend (no private key, a bad attribute, a store that cannot be read) and
// leaves the message untouched; only ApplySigning changes it.

#include "CertService.h"
#include "OpenSslPtr.h"
#include "SignedAttributes.h"
#include "keys/PrivateKey.h"

#include <QByteArray>
#include <QByteArrayView>

namespace certservice {

class Certificate;

struct PreparedSigning {
    std::shared_ptr<Certificate> certificate;
    QString signerName;
    std::unique_ptr<keys::PrivateKey> key;  // held until the signature is made
    SignatureAttributes attributes;
    X509StackPtr certificates;  // to include, the signer's first
    QByteArray digest;          // SHA-256 of the document
    // No signing-time attribute even when attributes has none: OpenSSL's
    // CMS_SignerInfo_sign adds the current time then (a PDF signature's
    // time is its dictionary's, or its timestamp's).
    bool withoutSigningTime = false;
};

PreparedSigning PrepareSigning(const std::shared_ptr<ISigner2>& signer, QByteArrayView document);
// The same, the document digested chunk by chunk as it is read.
PreparedSigning PrepareSigning(const std::shared_ptr<ISigner2>& signer, const ContentString& document);

void ApplySigning(CMS_ContentInfo* message, const PreparedSigning& signing);

}  // namespace certservice
