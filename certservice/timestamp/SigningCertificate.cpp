/*
 * Checks that the certificate identifier signed along with a message matches the certificate
 * presented as the signer's. RequireSignerCertificateNamed takes each of the two attribute forms
 * in turn: AttributeValue extracts its DER, Decoded parses it with the ASN.1 templates declared
 * here, and RequireNamed compares the first identifier's hash and optional issuer and serial with
 * the certificate. The two forms share that last step through NamedCertificate, which only borrows
 * pointers from the decoded structure. An absent attribute is skipped, and a failed check throws.
 */
#include "SigningCertificate.h"

#include "CertServiceError.h"
#include "OpenSslPtr.h"

#include <openssl/asn1t.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>

// OpenSSL's template macros are C: they cast in the old style.
#pragma GCC diagnostic ignored "-Wold-style-cast"
// They also define a new and a free for every structure, used or not.
#pragma GCC diagnostic ignored "-Wunused-function"

namespace certservice {

namespace {

// OpenSSL 3.0 declares the ESS structures but gives no access to their
// fields, so they are declared again here, for reading only.

// IssuerSerial ::= SEQUENCE { issuer GeneralNames, serialNumber CertificateSerialNumber }
struct EssIssuerSerial {
    // A list by its ASN.1 type, though IssuerSerialMatches accepts exactly one name in it.
    GENERAL_NAMES* issuer;
    ASN1_INTEGER* serial;
};
// These macros generate the new, free, d2i and i2d functions. The template entries must follow the
// order of the fields in the DER, which is the order they are decoded in.
DECLARE_ASN1_FUNCTIONS(EssIssuerSerial)
ASN1_SEQUENCE(EssIssuerSerial) = {
    ASN1_SEQUENCE_OF(EssIssuerSerial, issuer, GENERAL_NAME),
    ASN1_SIMPLE(EssIssuerSerial, serial, ASN1_INTEGER),
} ASN1_SEQUENCE_END(EssIssuerSerial)
IMPLEMENT_ASN1_FUNCTIONS(EssIssuerSerial)

// ESSCertID ::= SEQUENCE { certHash OCTET STRING (SHA-1), issuerSerial IssuerSerial OPTIONAL }
struct EssCertId {
    ASN1_OCTET_STRING* certHash;
    // Null when the identifier leaves it out; the hash alone then decides.
    EssIssuerSerial* issuerSerial;
};
DECLARE_ASN1_FUNCTIONS(EssCertId)
ASN1_SEQUENCE(EssCertId) = {
    ASN1_SIMPLE(EssCertId, certHash, ASN1_OCTET_STRING),
    ASN1_OPT(EssCertId, issuerSerial, EssIssuerSerial),
} ASN1_SEQUENCE_END(EssCertId)
IMPLEMENT_ASN1_FUNCTIONS(EssCertId)

// ESSCertIDv2 ::= SEQUENCE { hashAlgorithm AlgorithmIdentifier DEFAULT sha256,
//                            certHash OCTET STRING, issuerSerial IssuerSerial OPTIONAL }
struct EssCertIdV2 {
    // Null when omitted, which stands for the default, SHA-256. The decoder doesn't fill the
    // default in, so the caller has to.
    X509_ALGOR* hashAlgorithm;
    ASN1_OCTET_STRING* certHash;
    EssIssuerSerial* issuerSerial;
};
DECLARE_ASN1_FUNCTIONS(EssCertIdV2)
ASN1_SEQUENCE(EssCertIdV2) = {
    ASN1_OPT(EssCertIdV2, hashAlgorithm, X509_ALGOR),
    ASN1_SIMPLE(EssCertIdV2, certHash, ASN1_OCTET_STRING),
    ASN1_OPT(EssCertIdV2, issuerSerial, EssIssuerSerial),
} ASN1_SEQUENCE_END(EssCertIdV2)
IMPLEMENT_ASN1_FUNCTIONS(EssCertIdV2)

// SigningCertificate(V2) ::= SEQUENCE { certs SEQUENCE OF ESSCertID(v2),
//                                       policies SEQUENCE OF PolicyInformation OPTIONAL }
// Only the first identifier is read: it is the signer's own certificate.
struct EssSigningCertificate {
    // An untyped stack: nothing but the template ties its elements to EssCertId, so the cast where
    // they are read must name that same type.
    OPENSSL_STACK* certs;
    // Decoded so that a value carrying policies is accepted, but not otherwise used.
    STACK_OF(POLICYINFO) * policies;
};
DECLARE_ASN1_FUNCTIONS(EssSigningCertificate)
ASN1_SEQUENCE(EssSigningCertificate) = {
    ASN1_SEQUENCE_OF(EssSigningCertificate, certs, EssCertId),
    ASN1_SEQUENCE_OF_OPT(EssSigningCertificate, policies, POLICYINFO),
} ASN1_SEQUENCE_END(EssSigningCertificate)
IMPLEMENT_ASN1_FUNCTIONS(EssSigningCertificate)

struct EssSigningCertificateV2 {
    // Untyped as in the first version, but its elements are EssCertIdV2. The two element types
    // have different layouts, so the casts can't be exchanged.
    OPENSSL_STACK* certs;
    STACK_OF(POLICYINFO) * policies;
};
DECLARE_ASN1_FUNCTIONS(EssSigningCertificateV2)
ASN1_SEQUENCE(EssSigningCertificateV2) = {
    ASN1_SEQUENCE_OF(EssSigningCertificateV2, certs, EssCertIdV2),
    ASN1_SEQUENCE_OF_OPT(EssSigningCertificateV2, policies, POLICYINFO),
} ASN1_SEQUENCE_END(EssSigningCertificateV2)
IMPLEMENT_ASN1_FUNCTIONS(EssSigningCertificateV2)

using SigningCertificatePtr = OpenSslPtr<EssSigningCertificate, EssSigningCertificate_free>;
using SigningCertificateV2Ptr = OpenSslPtr<EssSigningCertificateV2, EssSigningCertificateV2_free>;

// What the first identifier says of the signer's certificate.
struct NamedCertificate {
    // Null when the identifier names a digest that OpenSSL doesn't know; RequireNamed then throws.
    const EVP_MD* md = nullptr;
    // Points into the decoded structure, as issuerSerial does, so that structure must outlive this
    // one.
    const ASN1_OCTET_STRING* hash = nullptr;
    const EssIssuerSerial* issuerSerial = nullptr;
};

QString Malformed(const QString& signerName) {
    return QStringLiteral("Os atributos assinados de \"%1\" estão malformados.").arg(signerName);
}

// The DER of the attribute's one value, a SEQUENCE; empty when the
// attribute is absent. Fails when it is there twice or its value is not one
// SEQUENCE.
QByteArray AttributeValue(CMS_SignerInfo* signerInfo, int nid, const QString& signerName) {
    // Starting at -1 searches from the first attribute; a negative result means there is none of
    // this kind.
    const int first = CMS_signed_get_attr_by_NID(signerInfo, nid, -1);
    if (first < 0) {
        return {};
    }
    X509_ATTRIBUTE* attribute = CMS_signed_get_attr(signerInfo, first);
    // An attribute holds a set of values. Any count but one leaves value null, which is refused
    // below.
    const ASN1_TYPE* value = X509_ATTRIBUTE_count(attribute) == 1 ? X509_ATTRIBUTE_get0_type(attribute, 0) : nullptr;
    // Searching again from the position found detects a second attribute of the same kind.
    // Accepting two would leave it open which identifier counts.
    if (CMS_signed_get_attr_by_NID(signerInfo, nid, first) >= 0 || value == nullptr ||
        value->type != V_ASN1_SEQUENCE) {
        throw CertServiceError(ErrorKind::Damaged, Malformed(signerName));
    }
    // For a SEQUENCE, ASN1_TYPE keeps the whole encoding, tag and length included, so the bytes
    // can go straight to a d2i function. They number at least two, so a present attribute is never
    // mistaken for the empty result of an absent one.
    const ASN1_STRING* sequence = value->value.sequence;
    return QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(sequence)), ASN1_STRING_length(sequence));
}

// Structure is the owning pointer type and decode its matching d2i function. The result has at
// least one identifier, so callers may read element 0 without checking.
template <class Structure, class Decoder>
auto Decoded(const QByteArray& der, Decoder decode, const QString& signerName) {
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.constData());
    Structure decoded(decode(nullptr, &cursor, static_cast<long>(der.size())));
    // The decoder moves cursor past what it has read, so a cursor short of the end means trailing
    // bytes. The count matters too: the four bytes 30 02 30 00 decode well but hold an empty list
    // of certificates. The null test must stay first, since the last one dereferences the result.
    if (!decoded || cursor != reinterpret_cast<const unsigned char*>(der.constData()) + der.size() ||
        OPENSSL_sk_num(decoded->certs) <= 0) {
        throw CertServiceError(ErrorKind::Damaged, Malformed(signerName), DrainOpenSslErrors());
    }
    return decoded;
}

// Compares the serial number, then the issuer, which must be given as a single directory name.
bool IssuerSerialMatches(const EssIssuerSerial& issuerSerial, X509* certificate) {
    if (ASN1_INTEGER_cmp(issuerSerial.serial, X509_get0_serialNumber(certificate)) != 0 ||
        sk_GENERAL_NAME_num(issuerSerial.issuer) != 1) {
        return false;
    }
    const GENERAL_NAME* issuer = sk_GENERAL_NAME_value(issuerSerial.issuer, 0);
    // The type is tested first because d is a union: directoryName is valid only for GEN_DIRNAME.
    return issuer->type == GEN_DIRNAME && X509_NAME_cmp(issuer->d.directoryName, X509_get_issuer_name(certificate)) == 0;
}

void RequireNamed(const NamedCertificate& named, X509* certificate, const QString& signerName) {
    if (named.md == nullptr) {
        throw CertServiceError(ErrorKind::Damaged, QStringLiteral("A identificação do certificado de \"%1\" usa um algoritmo de resumo "
                                              "desconhecido.")
                                   .arg(signerName));
    }
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // X509_digest hashes the certificate's whole DER encoding, which is what certHash is computed
    // over.
    if (X509_digest(certificate, named.md, hash, &length) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível conferir a mensagem assinada."));
    }
    // The lengths are compared first, which also keeps the memory comparison within both buffers:
    // a 20-byte hash against a 32-byte SHA-256 digest fails without reading further.
    const bool hashMatches = ASN1_STRING_length(named.hash) == static_cast<int>(length) &&
                             CRYPTO_memcmp(ASN1_STRING_get0_data(named.hash), hash, length) == 0;
    // A matching hash isn't enough when an issuer and serial are given: they must match as well.
    if (!hashMatches || (named.issuerSerial != nullptr && !IssuerSerialMatches(*named.issuerSerial, certificate))) {
        throw CertServiceError(ErrorKind::InvalidSignature, QStringLiteral("A assinatura de \"%1\" identifica outro certificado: o certificado do "
                                              "signatário não é o que foi assinado.")
                                   .arg(signerName));
    }
}

}  // namespace

// Each attribute present is checked on its own, so a signature carrying both must pass both, and a
// good v2 doesn't excuse a bad v1.
void RequireSignerCertificateNamed(CMS_SignerInfo* signerInfo, X509* certificate, const QString& signerName) {
    const QByteArray v1 = AttributeValue(signerInfo, NID_id_smime_aa_signingCertificate, signerName);
    if (!v1.isEmpty()) {
        const auto decoded = Decoded<SigningCertificatePtr>(v1, d2i_EssSigningCertificate, signerName);
        const auto* first = static_cast<const EssCertId*>(OPENSSL_sk_value(decoded->certs, 0));
        // The first version has no algorithm field; its hash is SHA-1 by definition.
        RequireNamed({EVP_sha1(), first->certHash, first->issuerSerial}, certificate, signerName);
    }
    const QByteArray v2 = AttributeValue(signerInfo, NID_id_smime_aa_signingCertificateV2, signerName);
    if (!v2.isEmpty()) {
        const auto decoded = Decoded<SigningCertificateV2Ptr>(v2, d2i_EssSigningCertificateV2, signerName);
        const auto* first = static_cast<const EssCertIdV2*>(OPENSSL_sk_value(decoded->certs, 0));
        const EVP_MD* md = EVP_sha256();
        if (first->hashAlgorithm != nullptr) {
            const ASN1_OBJECT* algorithm = nullptr;
            // Only the algorithm's identifier is taken; its parameters are ignored.
            X509_ALGOR_get0(&algorithm, nullptr, nullptr, first->hashAlgorithm);
            md = EVP_get_digestbyobj(algorithm);
        }
        RequireNamed({md, first->certHash, first->issuerSerial}, certificate, signerName);
    }
    // Lookups that didn't stop the check may still have queued OpenSSL errors, which a later
    // failure would report as its own.
    ERR_clear_error();
}

}  // namespace certservice
