/*
 * Verifies every signature of a CMS signed message and describes its signers. CheckSignatures
 * first attaches a certificate to each signer, then verifies the signatures over the signed
 * attributes, and last runs the document once through the digests for all signers together; the
 * first failure throws. The attached certificates stay in the message, and DescribeSigners reads
 * them from there, so it expects CheckSignatures to have succeeded on the same message.
 */
#include "SignatureCheck.h"

#include "certificate/CertificateDer.h"
#include "certificate/Certificate.h"
#include "SignatureTimestampAttribute.h"
#include "SignedAttributes.h"
#include "timestamp/SigningCertificate.h"
#include "certificate/Certificate.h"
#include "storage/StoresCertificates.h"

#include <openssl/err.h>

namespace certservice {

namespace {

const QString kNoSignature = QStringLiteral("A mensagem assinada não tem nenhuma assinatura.");
const QString kCheckFailed = QStringLiteral("Não foi possível conferir a mensagem assinada.");

// The pointer is borrowed from the signer info and must not be freed. It is null until
// CMS_set1_signers_certs has matched a certificate to the signer, which is how the code below
// tells who is still missing.
X509* SignerCertificate(CMS_SignerInfo* signerInfo) {
    X509* certificate = nullptr;
    CMS_SignerInfo_get0_algs(signerInfo, nullptr, &certificate, nullptr, nullptr);
    return certificate;
}

bool AllSignersFound(STACK_OF(CMS_SignerInfo) * signerInfos) {
    for (int i = 0; i < sk_CMS_SignerInfo_num(signerInfos); ++i) {
        if (SignerCertificate(sk_CMS_SignerInfo_value(signerInfos, i)) == nullptr) {
            return false;
        }
    }
    return true;
}

X509StackPtr StoresCertificates() {
    X509StackPtr certificates = storage::StoresCertificates();
    if (!certificates) {
        ThrowOpenSslError(ErrorKind::Internal, kCheckFailed);
    }
    return certificates;
}

// The message's own certificates first; the stores only for a signer the
// message does not carry the certificate of.
void FindSignerCertificates(CMS_ContentInfo* message, STACK_OF(CMS_SignerInfo) * signerInfos) {
    // With no extra certificates and no flags, OpenSSL searches those embedded in the message. The
    // return value is not needed, because AllSignersFound looks at the result itself.
    CMS_set1_signers_certs(message, nullptr, 0);
    if (!AllSignersFound(signerInfos)) {
        const X509StackPtr stores = StoresCertificates();
        // Signers matched by the first call keep their certificate, so the stores only fill the
        // gaps. The matched ones get a reference of their own and outlive this stack.
        CMS_set1_signers_certs(message, stores.get(), 0);
    }
    ERR_clear_error();
    for (int i = 0; i < sk_CMS_SignerInfo_num(signerInfos); ++i) {
        if (SignerCertificate(sk_CMS_SignerInfo_value(signerInfos, i)) == nullptr) {
            // Signers are numbered from 1 in the message: the one at index 0 is reported as
            // signatário 1.
            throw CertServiceError(ErrorKind::InvalidSignature,
                QStringLiteral("O certificado do signatário %1 não está na mensagem nem nos repositórios.")
                    .arg(i + 1));
        }
    }
}

QByteArray DerOf(X509* certificate) {
    QByteArray der = CertificateDer(certificate);
    if (der.isEmpty()) {
        ThrowOpenSslError(ErrorKind::Internal, kCheckFailed);
    }
    return der;
}

QString NameOf(X509* certificate) {
    return Certificate::FromDer(DerOf(certificate))->GetInfo(CertInfo::SubjectSimpleName);
}

// Frees the digest BIOs that CMS_dataInit pushed, down to (not including)
// the document's own BIO.
struct DigestChainDeleter {
    // Where the freeing stops: this BIO belongs to someone else. Null means the chain is freed to
    // its end.
    BIO* document = nullptr;
    void operator()(BIO* chain) const noexcept {
        while (chain != nullptr && chain != document) {
            BIO* next = BIO_pop(chain);
            BIO_free(chain);
            chain = next;
        }
    }
};

// Runs the document through one digest BIO per digest algorithm of the
// message, as CMS_verify does, and compares each signer's digest. A
// detached document is written through the digests into a null sink, chunk
// by chunk; an attached one is read out of the message through them.
void CheckDigests(CMS_ContentInfo* message, STACK_OF(CMS_SignerInfo) * signerInfos, const ContentString* document,
                  const std::vector<QString>& names) {
    // Declared before the chain so that it is destroyed after it: popping the last digest BIO
    // still touches the BIO below.
    BioPtr documentBio;
    if (document != nullptr) {
        documentBio.reset(BIO_new(BIO_s_null()));
        if (!documentBio) {
            ThrowOpenSslError(ErrorKind::Internal, kCheckFailed);
        }
    }
    std::unique_ptr<BIO, DigestChainDeleter> chain(CMS_dataInit(message, documentBio.get()),
                                                   DigestChainDeleter{documentBio.get()});
    if (!chain) {
        ThrowOpenSslError(ErrorKind::Internal, kCheckFailed);
    }
    if (document == nullptr) {
        // CMS_dataInit made the BIO over the embedded content: the chain
        // owns all of it.
        chain.get_deleter().document = nullptr;
        // Read in the chunks a file is read in.
        QByteArray buffer(ContentReader::kChunkSize, Qt::Uninitialized);
        for (;;) {
            // The bytes read are thrown away; passing through the digest BIOs is what updates the
            // digests.
            const int read = BIO_read(chain.get(), buffer.data(), static_cast<int>(buffer.size()));
            if (read <= 0) {
                if (BIO_should_retry(chain.get())) {
                    continue;
                }
                break;
            }
        }
    } else {
        ForEachChunk(*document, [&](QByteArrayView chunk) {
            if (BIO_write(chain.get(), chunk.data(), static_cast<int>(chunk.size())) != static_cast<int>(chunk.size())) {
                ThrowOpenSslError(ErrorKind::Internal, kCheckFailed);
            }
        });
    }
    for (int i = 0; i < sk_CMS_SignerInfo_num(signerInfos); ++i) {
        // Finishes a copy of the running digest, so signers with the same algorithm can share one
        // BIO. The result has three outcomes: 1 is a match, 0 a digest or signature that does not
        // match, and a negative value a check that could not be carried out, which is why 0 and
        // below are reported as different errors.
        const int verified = CMS_SignerInfo_verify_content(sk_CMS_SignerInfo_value(signerInfos, i), chain.get());
        if (verified == 0) {
            throw CertServiceError(ErrorKind::InvalidSignature,
                QStringLiteral("A assinatura de \"%1\" não confere com o documento.").arg(names[static_cast<std::size_t>(i)]),
                DrainOpenSslErrors());
        }
        if (verified < 0) {
            ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível conferir a assinatura de \"%1\".")
                                  .arg(names[static_cast<std::size_t>(i)]));
        }
    }
}

}  // namespace

// The list is null when the content is not SignedData at all, and empty when it is but nobody
// signed; both count as not signed.
void RequireSignatures(CMS_ContentInfo* message) {
    STACK_OF(CMS_SignerInfo)* signerInfos = CMS_get0_SignerInfos(message);
    if (signerInfos == nullptr || sk_CMS_SignerInfo_num(signerInfos) == 0) {
        throw CertServiceError(ErrorKind::NotSigned, kNoSignature);
    }
}

// A null document means the content is embedded in the message; otherwise it is the detached
// content to check against.
void CheckSignatures(CMS_ContentInfo* message, const ContentString* document) {
    RequireSignatures(message);
    STACK_OF(CMS_SignerInfo)* signerInfos = CMS_get0_SignerInfos(message);
    FindSignerCertificates(message, signerInfos);
    // One name per signer in the order of signerInfos, since CheckDigests looks them up by the
    // same index.
    std::vector<QString> names;
    for (int i = 0; i < sk_CMS_SignerInfo_num(signerInfos); ++i) {
        CMS_SignerInfo* signerInfo = sk_CMS_SignerInfo_value(signerInfos, i);
        const QString name = NameOf(SignerCertificate(signerInfo));
        names.push_back(name);
        RequireContentTypeAndDigest(message, signerInfo, name);
        // With signed attributes the signature covers them, and they carry
        // the document's digest; without, CheckDigests verifies the
        // signature over the document itself.
        if (CMS_signed_get_attr_count(signerInfo) >= 0 && CMS_SignerInfo_verify(signerInfo) != 1) {
            throw CertServiceError(ErrorKind::InvalidSignature, QStringLiteral("A assinatura de \"%1\" é inválida.").arg(name),
                                   DrainOpenSslErrors());
        }
        // Read only once the signature over it is known to be good.
        RequireSignerCertificateNamed(signerInfo, SignerCertificate(signerInfo), name);
    }
    // Left until the loop is done, so a large document is not read when an attribute signature
    // already fails.
    CheckDigests(message, signerInfos, document, names);
    ERR_clear_error();
}

std::vector<std::shared_ptr<Signer>> DescribeSigners(CMS_ContentInfo* message) {
    auto messageCertificates = std::make_shared<std::vector<X509Ptr>>();
    X509StackPtr held(CMS_get1_certs(message));
    // CMS_get1_certs gives null when the message carries no certificates; the shared list is then
    // empty.
    for (int i = 0; i < (held ? sk_X509_num(held.get()) : 0); ++i) {
        X509* certificate = sk_X509_value(held.get(), i);
        // The list needs a reference of its own for each certificate, as held keeps the one it was
        // given.
        if (X509_up_ref(certificate) != 1) {
            ThrowOpenSslError(ErrorKind::Internal, kCheckFailed);
        }
        messageCertificates->emplace_back(certificate);
    }
    // One read-only list serves all signers, and lives as long as any certificate that holds it.
    std::shared_ptr<const std::vector<X509Ptr>> shared = std::move(messageCertificates);

    std::vector<std::shared_ptr<Signer>> signers;
    STACK_OF(CMS_SignerInfo)* signerInfos = CMS_get0_SignerInfos(message);
    for (int i = 0; i < sk_CMS_SignerInfo_num(signerInfos); ++i) {
        CMS_SignerInfo* signerInfo = sk_CMS_SignerInfo_value(signerInfos, i);
        X509* signerCertificate = SignerCertificate(signerInfo);
        QByteArray der = DerOf(signerCertificate);
        auto certificate = Certificate::FromParsed(signerCertificate, std::move(der));
        certificate->SetMessageCertificates(shared);
        auto signer = std::make_shared<Signer>();
        signer->SetCertificate(certificate);
        FillAttributes(signer->attributes(), AttributesFound(signerInfo));
        DescribeSignatureTimestamp(signerInfo, *signer, certificate->GetInfo(CertInfo::SubjectSimpleName));
        signers.push_back(std::move(signer));
    }
    return signers;
}

}  // namespace certservice
