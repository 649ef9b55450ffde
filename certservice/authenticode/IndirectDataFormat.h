#pragma once

// The kinds whose signature signs a digest of their own bytes (PE images,
// cabinets, scripts): the signed content is an SpcIndirectDataContent with
// the SHA-256 of the bytes the kind names.

#include "AuthenticodeAsn1.h"
#include "SignableFormat.h"

namespace certservice::authenticode {

class IndirectDataFormat : public SignableFormat {
public:
    using SignableFormat::SignableFormat;

    EncapsulatedContent ContentToSign(QByteArrayView file) const override;
    void CheckSignedContent(QByteArrayView file, const EncapsulatedContent& content) const override;

protected:
    // The bytes the digest covers, as the signed file holds them (a file that
    // signing reshapes, like a cabinet without its reserved area, is digested
    // as it will be written).
    virtual ByteRun HashedBytes(QByteArrayView file) const = 0;
    // The type and value of the indirect data for this kind.
    virtual DataObject Data() const = 0;
};

// The digest of every view of bytes, in order, with the named algorithm.
QByteArray DigestOf(const ByteRun& bytes, int digestNid);

}  // namespace certservice::authenticode
