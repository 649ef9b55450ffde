#include "SignedData.h"

#include "certificate/Certificate.h"
#include "EmbeddedDocument.h"
#include "SignatureCheck.h"
#include "SignatureTimestampAttribute.h"
#include "SignedMessage.h"
#include "SignerInfoSigning.h"
#include "certificate/Certificate.h"
#include "certificate/EncodedBytes.h"
#include "chain/Chain.h"

#include <climits>

namespace certservice {

namespace {

void RequireEncoding(int encoding) {
    if (encoding != Encoding::Binary && encoding != Encoding::Base64) {
        throw CertServiceError(ErrorKind::UnsupportedChoice, QStringLiteral("Codificação inválida: %1.").arg(encoding));
    }
}

// Verify flag 1: every signer's chain must also be trusted, with the
// message's certificates as intermediates.
void RequireTrustedChains(const std::vector<std::shared_ptr<Signer>>& signers) {
    for (const auto& signer : signers) {
        const auto certificate = std::dynamic_pointer_cast<Certificate>(signer->Certificate());
        Chain chain;
        chain.AddExtraCertificates(certificate->MessageCertificates());
        if (!chain.Build(certificate)) {
            throw CertServiceError(ErrorKind::InvalidSignature, QStringLiteral("O certificado de \"%1\" não é confiável.")
                                       .arg(certificate->GetInfo(CertInfo::SubjectSimpleName)));
        }
    }
}

// Detaches a borrowed buffer from the string without freeing it
// (ASN1_STRING_set0 would free it first).
void GiveBack(ASN1_OCTET_STRING* content) noexcept {
    if (content != nullptr) {
        content->data = nullptr;
        content->length = 0;
    }
}

// While a SignerInfo is made, the embedded content of a message being
// signed points at the document's own bytes instead of a copy; this gives
// the string its own (empty) buffer back on every way out that does not
// hand the message over to message_.
class BorrowedContentGuard {
public:
    explicit BorrowedContentGuard(ASN1_OCTET_STRING* content) : content_(content) {}
    ~BorrowedContentGuard() { GiveBack(content_); }
    BorrowedContentGuard(const BorrowedContentGuard&) = delete;
    BorrowedContentGuard& operator=(const BorrowedContentGuard&) = delete;
    void Release() noexcept { content_ = nullptr; }

private:
    ASN1_OCTET_STRING* content_;
};

// What the signer's servers stamp: the SignerInfo just added.
void AddSigner(CMS_ContentInfo* message, const PreparedSigning& signing, const ISigner2& signer) {
    ApplySigning(message, signing);
    AddSignatureTimestamp(LastSignerInfo(message), signer.TimestampServers());
}

// Where a new message's document goes.
enum class DocumentPlace {
    Outside,      // detached: the message carries none
    Borrowed,     // attached: the content string points at the document's own bytes
    FilledLater,  // attached, empty here: put in as the message is written
};

struct NewMessage {
    CmsContentInfoPtr message;  // borrows the document when placed so
    QByteArray der;
    std::shared_ptr<certservice::Signers> signers;
};

// The one way a message of one signer is made, for Sign and SignedMessage:
// the empty SignedData, its document placed, the signer added with its
// timestamp, the DER and the signers. When the document is borrowed, the
// message returned still points at it (nothing after this throws: the
// caller hands it over at once); on every failure the string gets its own
// buffer back first.
NewMessage BuildMessage(const std::shared_ptr<ISigner2>& signer, const PreparedSigning& signing, DocumentPlace place,
                        QByteArrayView document = {}) {
    const QString failure = QStringLiteral("Não foi possível assinar com o certificado \"%1\".").arg(signing.signerName);
    const bool detached = place == DocumentPlace::Outside;
    CmsContentInfoPtr message(
        CMS_sign(nullptr, nullptr, nullptr, nullptr, CMS_BINARY | CMS_PARTIAL | (detached ? CMS_DETACHED : 0)));
    if (!message) {
        ThrowOpenSslError(ErrorKind::Internal, failure);
    }
    ASN1_OCTET_STRING* embedded = nullptr;
    if (!detached) {
        ASN1_OCTET_STRING** content = CMS_get0_content(message.get());
        if (content == nullptr) {
            ThrowOpenSslError(ErrorKind::Internal, failure);
        }
        if (*content == nullptr) {
            *content = ASN1_OCTET_STRING_new();
        }
        if (*content == nullptr) {
            ThrowOpenSslError(ErrorKind::Internal, failure);
        }
        if (place == DocumentPlace::Borrowed) {
            embedded = *content;
            // The document's own bytes, not a copy: a large document is then
            // held once, plus the encoded message. Only encoding reads them.
            ASN1_STRING_set0(embedded, const_cast<char*>(document.data()), static_cast<int>(document.size()));
        } else if (ASN1_OCTET_STRING_set(*content, reinterpret_cast<const unsigned char*>(""), 0) != 1) {
            ThrowOpenSslError(ErrorKind::Internal, failure);
        }
        // The content is set here, not streamed in by CMS_final.
        (*content)->flags &= ~ASN1_STRING_FLAG_CONT;
    }
    BorrowedContentGuard guard(embedded);
    AddSigner(message.get(), signing, *signer);
    QByteArray der = EncodeMessage(message.get());
    auto signers = std::make_shared<certservice::Signers>(DescribeSigners(message.get()));
    guard.Release();
    return {std::move(message), std::move(der), std::move(signers)};
}

}  // namespace

SignedData::SignedData() : signers_(std::make_shared<certservice::Signers>()) {}

SignedData::~SignedData() { ReturnBorrowedContent(); }

ContentString SignedData::Content() const {
    if (contentInMessage_ && message_) {
        return ContentString::FromBytes(BytesOf(EmbeddedContent(message_.get())));
    }
    return content_;
}

void SignedData::SetContent(const ContentString& content) {
    content_ = content;
    contentInMessage_ = false;
}

void SignedData::ReturnBorrowedContent() noexcept {
    if (message_ && contentBorrowed_) {
        ASN1_OCTET_STRING** content = CMS_get0_content(message_.get());
        if (content != nullptr) {
            GiveBack(*content);
        }
    }
    borrowedContent_ = QByteArray();
    contentBorrowed_ = false;
}

void SignedData::Forget() {
    if (contentInMessage_) {
        // The document of the last attached Verify stays the content.
        content_ = Content();
        contentInMessage_ = false;
    }
    ReturnBorrowedContent();
    message_.reset();
    verifiedDocument_ = ContentString();
    documentOutside_ = false;
    signers_ = std::make_shared<certservice::Signers>();
}

TDinByteArray SignedData::Sign(const std::shared_ptr<ISigner2>& signer, bool detached, int encoding) {
    RequireEncoding(encoding);
    if (contentInMessage_) {
        content_ = Content();
        contentInMessage_ = false;
    }
    // A document in a file, or one longer than the int that an ASN.1
    // string counts, is put in around the message.
    if (!detached && (content_.IsStreamed() || content_.Size() > INT_MAX)) {
        return InEncoding(SignedMessage(signer, false).Bytes(), encoding);
    }
    // A detached signature needs only the digest, made chunk by chunk as
    // the document is read; an attached one carries the document in its
    // ASN.1 string. A shared copy (no bytes copied): it keeps the buffer
    // alive however content_ changes later.
    const ContentString detachedDocument = detached ? content_ : ContentString();
    const QByteArray document = detached ? QByteArray() : content_.Bytes();
    const PreparedSigning signing =
        detached ? PrepareSigning(signer, detachedDocument) : PrepareSigning(signer, QByteArrayView(document));

    NewMessage made = detached ? BuildMessage(signer, signing, DocumentPlace::Outside)
                               : BuildMessage(signer, signing, DocumentPlace::Borrowed, document);
    // Nothing below throws: message_ takes over the borrowed bytes.
    ReturnBorrowedContent();
    message_ = std::move(made.message);
    borrowedContent_ = detached ? QByteArray() : document;
    contentBorrowed_ = !detached;
    documentOutside_ = false;
    signers_ = std::move(made.signers);
    verifiedDocument_ = detachedDocument;
    return InEncoding(made.der, encoding);
}

QByteArray SignedData::AddCoSigner(const std::shared_ptr<ISigner2>& signer) {
    if (!message_) {
        throw CertServiceError(ErrorKind::Internal,
            QStringLiteral("Nenhuma mensagem assinada foi verificada para receber a coassinatura."));
    }
    // An attached message signs what it carries, whatever Content() holds now.
    const ASN1_OCTET_STRING* embedded = documentOutside_ ? nullptr : EmbeddedContent(message_.get());
    const PreparedSigning signing =
        embedded != nullptr
            ? PrepareSigning(signer, QByteArrayView(ASN1_STRING_get0_data(embedded), ASN1_STRING_length(embedded)))
            : PrepareSigning(signer, verifiedDocument_);
    try {
        AddSigner(message_.get(), signing, *signer);
    } catch (...) {
        // A half-added SignerInfo must never be co-signed or encoded again.
        Forget();
        throw;
    }
    QByteArray der = EncodeMessage(message_.get());
    signers_ = std::make_shared<certservice::Signers>(DescribeSigners(message_.get()));
    return der;
}

TDinByteArray SignedData::CoSign(const std::shared_ptr<ISigner2>& signer, int encoding) {
    RequireEncoding(encoding);
    const QByteArray der = AddCoSigner(signer);
    if (documentOutside_) {
        return InEncoding(WithEmbeddedDocument(der, verifiedDocument_).Bytes(), encoding);
    }
    return InEncoding(der, encoding);
}

ContentString SignedData::CoSignedMessage(const std::shared_ptr<ISigner2>& signer) {
    QByteArray der = AddCoSigner(signer);
    return documentOutside_ ? WithEmbeddedDocument(der, verifiedDocument_) : ContentString::FromBytes(std::move(der));
}

ContentString SignedData::SignedMessage(const std::shared_ptr<ISigner2>& signer, bool detached) {
    if (contentInMessage_) {
        content_ = Content();
        contentInMessage_ = false;
    }
    if (detached || (!content_.IsStreamed() && content_.Size() <= INT_MAX)) {
        return ContentString::FromBytes(Sign(signer, detached, Encoding::Binary));
    }
    // The message is made with an empty document, and the document put in
    // as the message is read: digested here in chunks, copied out of its
    // file in chunks when written.
    const ContentString document = content_;
    const PreparedSigning signing = PrepareSigning(signer, document);
    NewMessage made = BuildMessage(signer, signing, DocumentPlace::FilledLater);
    ContentString signedMessage = WithEmbeddedDocument(made.der, document);
    ReturnBorrowedContent();
    message_ = std::move(made.message);
    signers_ = std::move(made.signers);
    verifiedDocument_ = document;
    documentOutside_ = true;
    return signedMessage;
}

void SignedData::Verify(const TDinByteArray& message, bool detached, int verifyFlag) {
    if (verifyFlag != VerifyFlag::SignatureOnly && verifyFlag != VerifyFlag::SignatureAndCertificate) {
        throw CertServiceError(ErrorKind::UnsupportedChoice, QStringLiteral("Opção de verificação inválida: %1.").arg(verifyFlag));
    }
    Forget();
    VerifyParsed(ParseSignedMessage(message), detached, verifyFlag, nullptr);
}

void SignedData::VerifyMessage(const ContentString& message, bool detached, int verifyFlag) {
    if (detached || !message.IsStreamed()) {
        Verify(message.Bytes(), detached, verifyFlag);
        return;
    }
    if (verifyFlag != VerifyFlag::SignatureOnly && verifyFlag != VerifyFlag::SignatureAndCertificate) {
        throw CertServiceError(ErrorKind::UnsupportedChoice, QStringLiteral("Opção de verificação inválida: %1.").arg(verifyFlag));
    }
    Forget();
    const std::optional<SplitMessage> split = SplitEmbeddedDocument(message);
    if (!split) {
        // Read whole only when it may be a message in another shape.
        constexpr qint64 kHead = 64 * 1024;
        RequireSignedMessageStart(message.Slice(0, std::min(message.Size(), kHead)).Bytes());
        VerifyParsed(ParseSignedMessage(message.Bytes()), detached, verifyFlag, nullptr);
        return;
    }
    VerifyParsed(ParseSignedMessage(split->withEmptyDocument), detached, verifyFlag, &split->document);
}

void SignedData::VerifyParsed(CmsContentInfoPtr parsed, bool detached, int verifyFlag,
                              const ContentString* outsideDocument) {
    RequireSignatures(parsed.get());
    const ASN1_OCTET_STRING* embedded = EmbeddedContent(parsed.get());
    if (detached && embedded != nullptr) {
        throw CertServiceError(ErrorKind::Input,
            QStringLiteral("A mensagem assinada já contém o documento: a assinatura não é destacada."));
    }
    if (!detached && embedded == nullptr) {
        throw CertServiceError(ErrorKind::DetachedWithoutDocument,
            QStringLiteral("A mensagem assinada não contém o documento: a assinatura é destacada."));
    }
    CheckSignatures(parsed.get(), detached ? &content_ : outsideDocument);
    std::vector<std::shared_ptr<Signer>> signers = DescribeSigners(parsed.get());
    if (verifyFlag == VerifyFlag::SignatureAndCertificate) {
        RequireTrustedChains(signers);
    }
    if (outsideDocument != nullptr) {
        content_ = *outsideDocument;
        documentOutside_ = true;
    } else if (!detached) {
        content_ = {};
        contentInMessage_ = true;
    }
    signers_ = std::make_shared<certservice::Signers>(std::move(signers));
    message_ = std::move(parsed);
    verifiedDocument_ = detached || outsideDocument != nullptr ? content_ : ContentString();
}

}  // namespace certservice
