/*
 * Makes one signer's signature in two steps. PrepareSigning checks the signer, finds its key and
 * certificates and digests the document, all without touching a message; ApplySigning then adds
 * the certificates, the SignerInfo, its signed attributes and the signature to a message. The
 * split lets a co-signature fail during preparation while the verified message stays as it was.
 * The PreparedSigning carries the document's digest instead of its bytes, so the second step does
 * not read the document again.
 */
#include "SignerInfoSigning.h"

#include "IncludedCertificates.h"
#include "Signer.h"
#include "certificate/Certificate.h"

#include <openssl/err.h>

#include <algorithm>
#include <vector>

namespace certservice {

namespace {

// The digest must be SHA-256 because ApplySigning names that algorithm in the SignerInfo. An empty
// document still gives a full 32-byte digest.
QByteArray Sha256Of(const ContentString& document, const QString& signerName) {
    const QString failure =
        QStringLiteral("Não foi possível calcular o resumo do documento para \"%1\".").arg(signerName);
    const EvpMdCtxPtr context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, failure);
    }
    // A failure inside the chunk callback leaves by exception; the smart pointer frees the context
    // then.
    ForEachChunk(document, [&](QByteArrayView chunk) {
        if (EVP_DigestUpdate(context.get(), chunk.data(), static_cast<size_t>(chunk.size())) != 1) {
            ThrowOpenSslError(ErrorKind::Internal, failure);
        }
    });
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, failure);
    }
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length));
}

bool MessageHolds(CMS_ContentInfo* message, X509* certificate) {
    // CMS_get1_certs returns a new stack with its own references, which X509StackPtr releases; it
    // is null when the message has no certificates, hence the zero bound of the loop.
    X509StackPtr held(CMS_get1_certs(message));
    for (int i = 0; i < (held ? sk_X509_num(held.get()) : 0); ++i) {
        if (X509_cmp(sk_X509_value(held.get(), i), certificate) == 0) {
            return true;
        }
    }
    return false;
}

// What CMS_SignerInfo_sign does, without the signing time it adds: the
// signature over the DER of the signed attributes as a SET OF (sorted by
// encoding, as OpenSSL encodes them in the SignerInfo).
void SignAttributesAsTheyAre(CMS_SignerInfo* signerInfo, EVP_PKEY* key, const QString& failure) {
    // The attributes must all be in the SignerInfo before this runs: one added later would not be
    // covered by the signature.
    std::vector<QByteArray> attributes;
    qsizetype length = 0;
    for (int i = 0; i < CMS_signed_get_attr_count(signerInfo); ++i) {
        // A null der makes OpenSSL allocate the buffer, so it is copied and then released with
        // OPENSSL_free.
        unsigned char* der = nullptr;
        const int size = i2d_X509_ATTRIBUTE(CMS_signed_get_attr(signerInfo, i), &der);
        if (size <= 0) {
            ThrowOpenSslError(ErrorKind::Internal, failure);
        }
        attributes.emplace_back(reinterpret_cast<const char*>(der), size);
        OPENSSL_free(der);
        length += size;
    }
    // DER orders a SET OF by the encoded bytes. A verifier encodes the set again in that order, so
    // any other order here would give a signature that does not match.
    std::sort(attributes.begin(), attributes.end());
    // 0x31 is the SET tag. The SignerInfo stores these attributes under a context tag instead, but
    // RFC 5652 has the signature cover the SET form.
    QByteArray set(1, '\x31');
    // Lengths below 128 take one byte; longer ones take a count byte and then the length, high
    // byte first. For 300 the loop prepends 2c, then 01, and the count byte is 82, so the set
    // starts 31 82 01 2c.
    if (length < 0x80) {
        set.append(static_cast<char>(length));
    } else {
        QByteArray octets;
        for (qsizetype rest = length; rest > 0; rest >>= 8) {
            octets.prepend(static_cast<char>(rest & 0xff));
        }
        set.append(static_cast<char>(0x80 | octets.size())).append(octets);
    }
    for (const QByteArray& attribute : attributes) {
        set += attribute;
    }
    const EvpMdCtxPtr context(EVP_MD_CTX_new());
    size_t size = 0;
    // The call without an output buffer only asks for the largest size the signature may take.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(set.constData()),
                       static_cast<size_t>(set.size())) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, failure);
    }
    QByteArray signature(static_cast<qsizetype>(size), '\0');
    // This call sets size to the length really written, which can be shorter than the buffer
    // (ECDSA signatures vary), so only size bytes are stored. ASN1_STRING_set copies them into the
    // SignerInfo's own string.
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(set.constData()), static_cast<size_t>(set.size())) != 1 ||
        ASN1_STRING_set(CMS_SignerInfo_get0_signature(signerInfo), signature.constData(), static_cast<int>(size)) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, failure);
    }
}

}  // namespace

// The bytes need to stay valid only until this returns, as the digest is finished by then.
PreparedSigning PrepareSigning(const std::shared_ptr<ISigner2>& signer, QByteArrayView document) {
    // A view into memory the caller keeps: shared, not copied.
    return PrepareSigning(signer, ContentString::FromBytes(QByteArray::fromRawData(document.data(), document.size())));
}

PreparedSigning PrepareSigning(const std::shared_ptr<ISigner2>& signer, const ContentString& document) {
    if (!signer) {
        throw CertServiceError(ErrorKind::Internal, QStringLiteral("Nenhum signatário foi dado para assinar."));
    }
    // The concrete class is needed because its attributes() gives the Attributes type that
    // AttributesOfSigner takes.
    const auto* ownSigner = dynamic_cast<const Signer*>(signer.get());
    if (!ownSigner) {
        throw CertServiceError(ErrorKind::Internal, QStringLiteral("O signatário dado não vem deste serviço."));
    }
    const std::shared_ptr<ICertificate2> given = signer->Certificate();
    if (!given) {
        throw CertServiceError(ErrorKind::Internal, QStringLiteral("O signatário não tem certificado."));
    }
    auto certificate = std::dynamic_pointer_cast<Certificate>(given);
    if (!certificate) {
        throw CertServiceError(ErrorKind::Internal, QStringLiteral("O certificado do signatário não vem deste serviço."));
    }
    PreparedSigning signing;
    // Set first, because the errors below name the signer by it.
    signing.signerName = certificate->GetInfo(CertInfo::SubjectSimpleName);
    signing.attributes = AttributesOfSigner(ownSigner->attributes());
    signing.key = keys::FindPrivateKey(*certificate);
    if (!signing.key) {
        throw CertServiceError(ErrorKind::RefusedByPolicy,
            QStringLiteral("O certificado \"%1\" não tem chave privada.").arg(signing.signerName));
    }
    signing.certificates = IncludedCertificates(certificate->x509(), signer->Options());
    // The document is read after every check on the signer, so a large file is not digested for a
    // signer without a key.
    signing.digest = Sha256Of(document, signing.signerName);
    // Moved last: the lines above still use the certificate, and the pointer is null afterwards.
    signing.certificate = std::move(certificate);
    return signing;
}

// Nothing is undone on failure: the message may then hold new certificates or an unsigned
// SignerInfo, and the caller must drop it, as SignedData does.
void ApplySigning(CMS_ContentInfo* message, const PreparedSigning& signing) {
    const QString failure = QStringLiteral("Não foi possível assinar com o certificado \"%1\".").arg(signing.signerName);
    // sk_X509_num gives -1 for a null stack, so the loop is then skipped.
    for (int i = 0; i < sk_X509_num(signing.certificates.get()); ++i) {
        X509* certificate = sk_X509_value(signing.certificates.get(), i);
        // A co-signer's certificates may be there already: a SET holds each
        // once (CMS_add1_cert refuses a duplicate).
        if (!MessageHolds(message, certificate) && CMS_add1_cert(message, certificate) != 1) {
            ThrowOpenSslError(ErrorKind::Internal, failure);
        }
    }
    // CMS_PARTIAL: the attributes are ours to add, and the signature is made
    // over them below; CMS_NOCERTS: the certificates went in above;
    // CMS_CADES: signing-certificate-v2 binds the signature to this very
    // certificate (CAdES-BES).
    CMS_SignerInfo* signerInfo =
        CMS_add1_signer(message, signing.certificate->x509(), signing.key->Evp(), EVP_sha256(),
                        CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP | CMS_NOCERTS | CMS_CADES);
    // The SignerInfo belongs to the message and is not freed here. CMS_NOSMIMECAP keeps OpenSSL
    // from adding an S/MIME capabilities attribute of its own.
    if (signerInfo == nullptr) {
        ThrowOpenSslError(ErrorKind::Internal, failure);
    }
    // Must come before either way of signing, since the signature covers these attributes.
    AddSignedAttributes(message, signerInfo, signing.digest, signing.attributes, signing.signerName);
    // CMS_SignerInfo_sign adds a signing time when the attributes have none, so a signature meant
    // to go without one is made by hand.
    if (signing.withoutSigningTime) {
        SignAttributesAsTheyAre(signerInfo, signing.key->Evp(), failure);
    } else if (CMS_SignerInfo_sign(signerInfo) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, failure);
    }
}

}  // namespace certservice
