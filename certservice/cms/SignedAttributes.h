#pragma once

// The signed attributes of a SignerInfo: the ones this service writes
// (content type, message digest, signing time, the document name as ESS
// content hints; signing-certificate-v2 comes from CMS_add1_signer, and is
// checked in SigningCertificate.h), the ones it reads back, and the checks
// that CMS_verify leaves to its caller.

#include "Attributes.h"

#include <QDateTime>
#include <QString>

#include <openssl/cms.h>

#include <optional>

namespace certservice {

struct SignatureAttributes {
    std::optional<QDateTime> signingTime;  // UTC
    std::optional<QString> documentName;
};

// What a signer's AuthenticatedAttributes ask for. Refuses a value of the
// wrong kind, an attribute given twice, and the document description, which
// this message format does not carry.
SignatureAttributes AttributesOfSigner(const Attributes& attributes);

// Adds content type, message digest (the content's digest under the
// SignerInfo's digest algorithm), signing time and content hints to a
// SignerInfo that has none yet; signing it is left to the caller.
void AddSignedAttributes(CMS_ContentInfo* cms, CMS_SignerInfo* signerInfo, const QByteArray& digest,
                         const SignatureAttributes& attributes, const QString& signerName);

// The signing time and document name a SignerInfo carries, where readable.
SignatureAttributes AttributesFound(CMS_SignerInfo* signerInfo);

// A SignerInfo with signed attributes must carry exactly one content type,
// equal to the message's, and exactly one message digest (RFC 5652, 5.3).
void RequireContentTypeAndDigest(CMS_ContentInfo* cms, CMS_SignerInfo* signerInfo, const QString& signerName);

// The same attributes as objects for a signer's AuthenticatedAttributes.
void FillAttributes(Attributes& target, const SignatureAttributes& found);

}  // namespace certservice
