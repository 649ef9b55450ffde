#pragma once

// The kinds whose signature signs a digest of their own bytes (PE images,
// cabinets, scripts): the signed content is an SpcIndirectDataContent with
// the SHA-256 of the bytes the kind names.

#include "AuthenticodeAsn1.h"
#include "CodeFileReads.h"
#include "OpenSslPtr.h"
#include "SignableFormat.h"

namespace certservice::authenticode {

class IndirectDataFormat : public SignableFormat {
public:
    using SignableFormat::SignableFormat;

    EncapsulatedContent ContentToSign(const ContentString& file) const override;
    void CheckSignedContent(const ContentString& file, const EncapsulatedContent& content) const override;

protected:
    // The bytes the digest covers, as the signed file holds them (a file that
    // signing reshapes, like a cabinet without its reserved area, is digested
    // as it will be written).
    virtual ByteRun HashedBytes(const ContentString& file) const = 0;
    // The type and value of the indirect data for this kind.
    virtual DataObject Data() const = 0;
    // The indirect data for a SHA-256 digest of the hashed bytes.
    EncapsulatedContent IndirectContent(const QByteArray& digest) const;
};

// A digest computed over bytes given in pieces.
class RunningDigest {
public:
    explicit RunningDigest(int digestNid);
    void Add(QByteArrayView bytes);
    QByteArray Final();

private:
    EvpMdCtxPtr context_;
};

// The digest of the run's bytes, in order, with the named algorithm, read
// in one pass; alsoTake, when set, sees every chunk as it is digested.
QByteArray DigestOf(const ContentString& file, const ByteRun& bytes, int digestNid, const RunChunk& alsoTake = {});

}  // namespace certservice::authenticode
