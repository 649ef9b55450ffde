/*
 * Turns the raw bytes of a token into TokenFacts, or throws with a short reason.
 * ReadTimestampToken works from the outside in: the CMS wrapper, the signer's certificate, the
 * signature, the signed attributes, and then the TSTInfo with its imprint, time and nonce, so the
 * inner fields are decoded after the signature over them has passed. Whether the authority is
 * trusted is a separate question, which AuthorityProblem answers for a given time with a text
 * instead of an exception.
 */
#include "TimestampToken.h"

#include "certificate/CertificateDer.h"
#include "certificate/Certificate.h"
#include "CertServiceError.h"
#include "storage/StoresCertificates.h"
#include "TrustStatusText.h"
#include "certificate/Asn1Text.h"
#include "chain/Chain.h"
#include "SigningCertificate.h"

#include <openssl/err.h>
#include <openssl/ts.h>

#include <vector>

namespace certservice::timestamp {

namespace {

using TsTstInfoPtr = OpenSslPtr<TS_TST_INFO, TS_TST_INFO_free>;

[[noreturn]] void Refuse(const QString& reason) {
    throw CertServiceError(ErrorKind::InvalidSignature, reason, DrainOpenSslErrors());
}

QByteArray DerOf(X509* certificate) {
    QByteArray der = CertificateDer(certificate);
    if (der.isEmpty()) {
        Refuse(QStringLiteral("o certificado do servidor está danificado"));
    }
    return der;
}

// The stores' certificates, for a token that does not carry its signer's.
X509StackPtr StoresCertificates() {
    X509StackPtr certificates = storage::StoresCertificates();
    if (!certificates) {
        Refuse(QStringLiteral("não foi possível ler o carimbo"));
    }
    return certificates;
}

// The pointer is borrowed from the CMS structure and must not outlive it; it is null until
// CMS_set1_signers_certs has found a match.
X509* SignerCertificate(CMS_SignerInfo* signerInfo) {
    X509* certificate = nullptr;
    CMS_SignerInfo_get0_algs(signerInfo, nullptr, &certificate, nullptr, nullptr);
    return certificate;
}

// Requests made here use SHA-256; older tokens may carry SHA-1, whose
// second preimages are still out of reach, so they are read too.
const EVP_MD* ImprintDigest(int nid) {
    switch (nid) {
    case NID_sha1:
        return EVP_sha1();
    case NID_sha256:
        return EVP_sha256();
    case NID_sha384:
        return EVP_sha384();
    case NID_sha512:
        return EVP_sha512();
    default:
        return nullptr;
    }
}

void RequireImprintOf(TS_TST_INFO* info, QByteArrayView stamped) {
    TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(info);
    const ASN1_OBJECT* algorithm = nullptr;
    X509_ALGOR_get0(&algorithm, nullptr, nullptr, TS_MSG_IMPRINT_get_algo(imprint));
    const EVP_MD* md = ImprintDigest(OBJ_obj2nid(algorithm));
    if (md == nullptr) {
        Refuse(QStringLiteral("o carimbo usa um algoritmo de resumo que não é aceito (%1)")
                   .arg(algorithm != nullptr ? DottedOid(algorithm) : QStringLiteral("?")));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The data is hashed with the algorithm the token names, so the result can be compared with
    // what it carries.
    if (EVP_Digest(stamped.data(), static_cast<size_t>(stamped.size()), digest, &length, md, nullptr) != 1) {
        Refuse(QStringLiteral("não foi possível calcular o resumo carimbado"));
    }
    const ASN1_OCTET_STRING* carried = TS_MSG_IMPRINT_get_msg(imprint);
    // Length goes first, so a short value is not read past its end: 20 carried bytes under
    // SHA-256, which gives 32, are refused before the comparison.
    if (ASN1_STRING_length(carried) != static_cast<int>(length) ||
        CRYPTO_memcmp(ASN1_STRING_get0_data(carried), digest, length) != 0) {
        Refuse(QStringLiteral("o resumo carimbado é de outros dados"));
    }
}

QByteArray NonceOf(const TS_TST_INFO* info) {
    const ASN1_INTEGER* nonce = TS_TST_INFO_get_nonce(info);
    if (nonce == nullptr) {
        return {};
    }
    const BignumPtr value(ASN1_INTEGER_to_BN(nonce, nullptr));
    if (!value) {
        Refuse(QStringLiteral("o carimbo está danificado"));
    }
    // Going through a BIGNUM drops the zero byte DER puts before a high first bit: content 00 9F
    // 12 becomes the two bytes 9F 12, the form TimestampQuery keeps its nonce in.
    QByteArray bytes(BN_num_bytes(value.get()), Qt::Uninitialized);
    BN_bn2bin(value.get(), reinterpret_cast<unsigned char*>(bytes.data()));
    return bytes;
}

}  // namespace

TokenFacts ReadTimestampToken(QByteArrayView token, QByteArrayView stamped) {
    const QString damaged = QStringLiteral("o carimbo está danificado");
    const auto* start = reinterpret_cast<const unsigned char*>(token.data());
    const unsigned char* cursor = start;
    CmsContentInfoPtr cms(d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(token.size())));
    // The decoder stops at the end of the structure, so the cursor shows trailing bytes: a
    // 100-byte structure in 101 bytes of input is refused.
    if (!cms || cursor != start + token.size()) {
        Refuse(damaged);
    }
    if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed ||
        OBJ_obj2nid(CMS_get0_eContentType(cms.get())) != NID_id_smime_ct_TSTInfo) {
        Refuse(QStringLiteral("os dados não são um carimbo do tempo"));
    }
    ASN1_OCTET_STRING** content = CMS_get0_content(cms.get());
    STACK_OF(CMS_SignerInfo)* signerInfos = CMS_get0_SignerInfos(cms.get());
    // A detached token has no content to read. A missing signer list counts as -1, so it is
    // refused along with none or several.
    if (content == nullptr || *content == nullptr || sk_CMS_SignerInfo_num(signerInfos) != 1) {
        Refuse(damaged);
    }
    CMS_SignerInfo* signerInfo = sk_CMS_SignerInfo_value(signerInfos, 0);

    TokenFacts facts;
    // With no extra certificates given, this pass can match only those inside the token. The flag
    // must be read before the stores are searched, or it would no longer tell where the
    // certificate came from.
    CMS_set1_signers_certs(cms.get(), nullptr, 0);
    facts.authorityInToken = SignerCertificate(signerInfo) != nullptr;
    if (!facts.authorityInToken) {
        const X509StackPtr stores = StoresCertificates();
        // The match gets its own reference, so the stores' stack can go at the end of this block.
        CMS_set1_signers_certs(cms.get(), stores.get(), 0);
    }
    // Failed lookups may leave errors queued, which would otherwise turn up in the detail of a
    // later refusal.
    ERR_clear_error();
    X509* signer = SignerCertificate(signerInfo);
    if (signer == nullptr) {
        Refuse(QStringLiteral("o certificado do servidor não está no carimbo nem nos repositórios"));
    }

    // The signature over the signed attributes and their digest of the
    // TSTInfo; the chain is judged apart, by the service's own engine.
    const BioPtr out(BIO_new(BIO_s_null()));
    // Relies on the signer matched above, as no certificates or store are passed; the null BIO
    // discards the content.
    if (!out || CMS_verify(cms.get(), nullptr, nullptr, nullptr, out.get(), CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) != 1) {
        Refuse(QStringLiteral("a assinatura do servidor no carimbo é inválida"));
    }
    // The signature covers the signed attributes and the content's digest, not the type in the
    // wrapper, so the type is read again from the attributes. A token without them gives -1,
    // leaves the type null and is refused.
    const int typeAt = CMS_signed_get_attr_by_NID(signerInfo, NID_pkcs9_contentType, -1);
    const ASN1_TYPE* type = typeAt >= 0 ? X509_ATTRIBUTE_get0_type(CMS_signed_get_attr(signerInfo, typeAt), 0) : nullptr;
    if (type == nullptr || type->type != V_ASN1_OBJECT || OBJ_obj2nid(type->value.object) != NID_id_smime_ct_TSTInfo) {
        Refuse(damaged);
    }
    // RFC 3161, 2.4.2: the signer's certificate is named in the signed
    // attributes, so it cannot be swapped for another with the same key.
    if (CMS_signed_get_attr_by_NID(signerInfo, NID_id_smime_aa_signingCertificate, -1) < 0 &&
        CMS_signed_get_attr_by_NID(signerInfo, NID_id_smime_aa_signingCertificateV2, -1) < 0) {
        Refuse(QStringLiteral("o carimbo não identifica o certificado do servidor"));
    }
    try {
        // Any failure here is reported with the short reason below, in place of the helper's own
        // message.
        RequireSignerCertificateNamed(signerInfo, signer, QString());
    } catch (const CertServiceError&) {
        Refuse(QStringLiteral("o carimbo identifica outro certificado do servidor"));
    }

    const auto* infoBytes = ASN1_STRING_get0_data(*content);
    const unsigned char* infoCursor = infoBytes;
    const TsTstInfoPtr info(d2i_TS_TST_INFO(nullptr, &infoCursor, ASN1_STRING_length(*content)));
    // As with the wrapper, the structure must fill its bytes exactly.
    if (!info || infoCursor != infoBytes + ASN1_STRING_length(*content) || TS_TST_INFO_get_version(info.get()) != 1) {
        Refuse(damaged);
    }
    RequireImprintOf(info.get(), stamped);
    facts.time = UtcDateTimeOf(TS_TST_INFO_get_time(info.get()));
    if (!facts.time.isValid()) {
        Refuse(damaged);
    }
    facts.nonce = NonceOf(info.get());

    auto carried = std::make_shared<std::vector<X509Ptr>>();
    const X509StackPtr certificates(CMS_get1_certs(cms.get()));
    // A token without certificates may give a null stack, which counts as zero. Each X509Ptr needs
    // a reference of its own, since the stack releases its references on return.
    for (int i = 0; i < (certificates ? sk_X509_num(certificates.get()) : 0); ++i) {
        X509* certificate = sk_X509_value(certificates.get(), i);
        if (X509_up_ref(certificate) == 1) {
            carried->emplace_back(certificate);
        }
    }
    // The signer belongs to the CMS structure, freed on return, so the authority is built from its
    // DER encoding instead.
    facts.authority = Certificate::FromDer(DerOf(signer));
    facts.authority->SetMessageCertificates(std::move(carried));
    ERR_clear_error();
    return facts;
}

QString AuthorityProblem(const std::shared_ptr<Certificate>& authority, const QDateTime& time) {
    // Checked as an end certificate, not a CA (the 0). The call can also return -1 on error, so
    // anything but 1 is a refusal.
    if (X509_check_purpose(authority->x509(), X509_PURPOSE_TIMESTAMP_SIGN, 0) != 1) {
        ERR_clear_error();
        return QStringLiteral("o certificado do servidor não é de carimbo do tempo (falta o uso estendido "
                              "timeStamping, crítico)");
    }
    Chain chain;
    // The chain is judged at the given time, not now: a certificate that has expired since the
    // stamp was made is not refused for that.
    chain.SetTime(time);
    if (!chain.Build(authority)) {
        return QStringLiteral("o certificado do servidor não é confiável: %1")
            .arg(TrustStatusTexts(chain.Status(0)).join(QStringLiteral(", ")).toLower());
    }
    return {};
}

}  // namespace certservice::timestamp
