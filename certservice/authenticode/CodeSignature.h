#pragma once

// The PKCS#7 SignedData of a code signature: one signer, SHA-256, the
// end-entity certificate only, and the signed attributes Authenticode
// verifiers look for (content type, message digest, signing time, opus info
// with the description and its URL, statement type) plus the document name.

#include "OpenSslPtr.h"
#include "SignableFormat.h"

#include <QDateTime>

#include <optional>

namespace certservice::authenticode {

struct SigningRequest {
    EncapsulatedContent content;
    X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
    QDateTime signingTime;
    QString documentName;
    QString description;
    QString descriptionUrl;
};

// The DER PKCS#7 SignedData. Throws CertServiceError.
QByteArray SignCode(const SigningRequest& request);

struct CheckedSignature {
    EncapsulatedContent content;
    X509Ptr signer;
    X509StackPtr certificates;  // every certificate the message carries
    std::optional<QDateTime> signingTime;
    QString documentName;
};

// Parses a code signature and checks what it alone can show: one signer
// whose certificate it carries, content type and message digest attributes
// that match the content, and the signature over the attributes. Neither
// the content's meaning nor the chain. Nested signatures and timestamps in
// the unsigned attributes are left as they are. Errors name fileName.
CheckedSignature CheckCodeSignature(QByteArrayView der, const QString& fileName);

}  // namespace certservice::authenticode
