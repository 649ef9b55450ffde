#pragma once

// The PKCS#7 SignedData of a code signature: one signer, SHA-256, the
// certificates the signer's IncludeOption names, and the signed attributes Authenticode
// verifiers look for (content type, message digest, signing time, opus info
// with the description and its URL, statement type) plus the document name.

#include "CertService.h"
#include "OpenSslPtr.h"
#include "SignableFormat.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

namespace certservice::authenticode {

struct SigningRequest {
    EncapsulatedContent content;
    X509* certificate = nullptr;
    // What goes into the message: the signer's certificate first, then
    // its issuers (IncludedCertificates); nullptr: the certificate alone.
    const STACK_OF(X509)* certificates = nullptr;
    EVP_PKEY* key = nullptr;
    QDateTime signingTime;
    QString documentName;
    QString description;
    QString descriptionUrl;
    // Asked in turn for the RFC 3161 countersignature; empty: none.
    QStringList timestampServers;
};

// The DER PKCS#7 SignedData, with the timestamp of the first good server
// as the RFC 3161 countersignature Windows reads (1.3.6.1.4.1.311.3.3.1,
// unsigned, over the signature value). Throws CertServiceError, naming each
// server and why when none gives a timestamp.
QByteArray SignCode(const SigningRequest& request);

struct CheckedSignature {
    EncapsulatedContent content;
    X509Ptr signer;
    X509StackPtr certificates;  // every certificate the message carries
    std::optional<QDateTime> signingTime;
    QString documentName;
    std::shared_ptr<ISignatureTimestamp> timestamp;  // nullptr without one
};

// Parses a code signature and checks what it alone can show: one signer
// whose certificate it carries, content type and message digest attributes
// that match the content, and the signature over the attributes. Neither
// the content's meaning nor the chain. An RFC 3161 countersignature is
// checked against the signature value (a wrong one throws) and its
// authority judged at its time; nested signatures and other unsigned
// attributes are left as they are. Errors name fileName.
CheckedSignature CheckCodeSignature(QByteArrayView der, const QString& fileName);

}  // namespace certservice::authenticode
