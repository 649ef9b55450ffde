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
    ~SignedData() override;
    SignedData(const SignedData&) = delete;
    SignedData& operator=(const SignedData&) = delete;

    ContentString Content() const override;
    void SetContent(const ContentString& content) override;

    // Signs exactly Content()'s bytes; a signer with TimestampServers gets
    // a timestamp (CAdES-T) or the signature fails.
    TDinByteArray Sign(const std::shared_ptr<ISigner2>& signer, bool detached, int encoding) override;
    // Adds a signature to the message of the last Verify (or Sign); the
    // signers, their timestamps and certificates already there stay as they
    // are. A signer with TimestampServers gets a timestamp (CAdES-T) or the
    // signature fails.
    TDinByteArray CoSign(const std::shared_ptr<ISigner2>& signer, int encoding) override;
    // Checks every signature; for an attached message, Content() becomes the
    // document it carries. A failure leaves no message to co-sign.
    void Verify(const TDinByteArray& message, bool detached, int verifyFlag) override;
    ContentString SignedMessage(const std::shared_ptr<ISigner2>& signer, bool detached) override;
    ContentString CoSignedMessage(const std::shared_ptr<ISigner2>& signer) override;
    void VerifyMessage(const ContentString& message, bool detached, int verifyFlag) override;
    std::shared_ptr<ISigners> Signers() const override { return signers_; }

private:
    // Adds the signer to the verified message; its DER, without the
    // document when that is outside it.
    QByteArray AddCoSigner(const std::shared_ptr<ISigner2>& signer);
    void Forget();
    // Verify of a parsed message; outsideDocument is an attached message's
    // document kept out of it (its embedded content is then empty).
    void VerifyParsed(CmsContentInfoPtr parsed, bool detached, int verifyFlag, const ContentString* outsideDocument);
    // Gives message_'s embedded content back its own (empty) buffer before
    // the message is freed or replaced, so OpenSSL never frees ours.
    void ReturnBorrowedContent() noexcept;

    ContentString content_;
    // After an attached Verify the document is the message's own content,
    // copied out only when Content() is asked for: a large message is not
    // held twice.
    bool contentInMessage_ = false;
    CmsContentInfoPtr message_;
    // The buffer message_'s embedded content points into after an attached
    // Sign (see Sign), kept alive as long as message_ uses it.
    QByteArray borrowedContent_;
    // Even an empty (null) document is borrowed: its pointer is Qt's own.
    bool contentBorrowed_ = false;
    // The document a detached message_ was verified against (shared, not
    // copied): a co-signature signs it even if Content() changed since.
    ContentString verifiedDocument_;
    // message_ is attached, but its embedded content is empty: the document
    // is verifiedDocument_, in its file, put in when the message is encoded.
    bool documentOutside_ = false;
    std::shared_ptr<certservice::Signers> signers_;
};

}  // namespace certservice
