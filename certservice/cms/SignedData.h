#pragma once

// ISignedData as CMS SignedData (RFC 5652), DER: signing a document attached
// or detached, verifying every signature of a message, and co-signing the
// message last verified (or signed) by adding one SignerInfo to it.
//
// One object belongs to one thread at a time.

#include "CertService.h"
#include "OpenSslPtr.h"
#include "Signers.h"

namespace certservice {

class SignedData final : public ISignedData {
public:
    SignedData();

    ContentString Content() const override { return content_; }
    void SetContent(const ContentString& content) override { content_ = content; }

    // Signs exactly Content()'s bytes.
    BinaryString Sign(const std::shared_ptr<ISigner2>& signer, bool detached, int encoding) override;
    // Adds a signature to the message of the last Verify (or Sign); the
    // signers and certificates already there stay as they are.
    BinaryString CoSign(const std::shared_ptr<ISigner2>& signer, int encoding) override;
    // Checks every signature; for an attached message, Content() becomes the
    // document it carries. A failure leaves no message to co-sign.
    void Verify(const BinaryString& message, bool detached, int verifyFlag) override;
    std::shared_ptr<ISigners> Signers() const override { return signers_; }

private:
    void Keep(CmsContentInfoPtr message);
    void Forget();

    ContentString content_;
    CmsContentInfoPtr message_;
    // The document a detached message_ was verified against (shared, not
    // copied): a co-signature signs it even if Content() changed since.
    QByteArray verifiedDocument_;
    std::shared_ptr<certservice::Signers> signers_;
};

}  // namespace certservice
