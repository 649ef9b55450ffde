#include "CodeSignature.h"

#include "AuthenticodeAsn1.h"
#include "cms/ContentHints.h"
#include "CertServiceError.h"
#include "timestamp/SignatureTimestamp.h"
#include "timestamp/TimestampServers.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>

#include <ctime>

namespace certservice::authenticode {

namespace {

[[noreturn]] void SigningFailed() {
    ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível montar a assinatura de código."));
}

// PKCS#7 digests the content's value without its tag and length.
QByteArrayView ContentOctets(const QByteArray& der) {
    const auto* start = reinterpret_cast<const unsigned char*>(der.constData());
    const unsigned char* p = start;
    long length = 0;
    int tag = 0;
    int objectClass = 0;
    // ASN1_get_object moves p past the header and sets bit 0x80 in its result on error. Header
    // plus length must fill the buffer exactly, so trailing bytes are refused: for 30 03 02 01 05,
    // p - start is 2 and length is 3, which makes the 5 bytes given, and the result is 02 01 05.
    if ((ASN1_get_object(&p, &length, &tag, &objectClass, static_cast<long>(der.size())) & 0x80) != 0 ||
        (p - start) + length != der.size()) {
        // Clears what the failed parse left in OpenSSL's error queue, so a later error report does
        // not pick it up. The null view means failure; an empty SEQUENCE (30 00) gives an empty
        // view that is not null, so callers test isNull and not isEmpty.
        ERR_clear_error();
        return {};
    }
    return QByteArrayView(der).sliced(p - start);
}

QByteArray Digest(const EVP_MD* md, QByteArrayView bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(bytes.data(), static_cast<size_t>(bytes.size()), digest, &length, md, nullptr)) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível calcular o resumo da assinatura."));
    }
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length));
}

// An attribute whose value is the DER of a SEQUENCE, into the signed or the
// unsigned attributes.
void AddSequenceAttribute(STACK_OF(X509_ATTRIBUTE) * *attributes, const char* oid, const QByteArray& der) {
    // The 1 makes OBJ_txt2obj accept dotted numbers only, not OpenSSL's names for objects.
    Asn1ObjectPtr object(OBJ_txt2obj(oid, 1));
    if (!object) {
        SigningFailed();
    }
    X509AttributePtr attribute(X509_ATTRIBUTE_create_by_OBJ(nullptr, object.get(), V_ASN1_SEQUENCE,
                                                            reinterpret_cast<const unsigned char*>(der.constData()),
                                                            static_cast<int>(der.size())));
    if (!attribute) {
        SigningFailed();
    }
    // A signer without attributes of this sort has a null stack. It is created on first use and
    // stored through the double pointer, so the signer owns it from then on.
    if (*attributes == nullptr) {
        *attributes = sk_X509_ATTRIBUTE_new_null();
    }
    if (*attributes == nullptr || !sk_X509_ATTRIBUTE_push(*attributes, attribute.get())) {
        SigningFailed();
    }
    // The stack owns the attribute once the push has succeeded. Released earlier, it would leak on
    // a failed push; kept here, it would be freed twice.
    attribute.release();
}

// A view into the signer's own buffer, usable only while the message that holds the signer lives.
QByteArrayView SignatureValue(const PKCS7_SIGNER_INFO* signer) {
    return QByteArrayView(ASN1_STRING_get0_data(signer->enc_digest), ASN1_STRING_length(signer->enc_digest));
}

// The RFC 3161 countersignature of a signer; nullptr without one.
std::shared_ptr<ISignatureTimestamp> TimestampOf(const PKCS7_SIGNER_INFO* signer, const QString& fileName) {
    std::shared_ptr<ISignatureTimestamp> found;
    // A signer without unsigned attributes has a null stack, whose count is not positive, so the
    // loop does not run and the result is nullptr.
    for (int i = 0; i < X509at_get_attr_count(signer->unauth_attr); ++i) {
        X509_ATTRIBUTE* attribute = X509at_get_attr(signer->unauth_attr, i);
        if (DottedOid(X509_ATTRIBUTE_get0_object(attribute)) != Oid::kRfc3161Timestamp) {
            continue;
        }
        // The attribute must hold exactly one value; none or several give nullptr here and are
        // refused below as malformed.
        const ASN1_TYPE* value = X509_ATTRIBUTE_count(attribute) == 1 ? X509_ATTRIBUTE_get0_type(attribute, 0) : nullptr;
        // A second timestamp attribute after one already found is refused too, so there is no
        // choice to make between two times.
        if (found || value == nullptr || value->type != V_ASN1_SEQUENCE) {
            throw CertServiceError(ErrorKind::Damaged, QStringLiteral("O carimbo do tempo da assinatura de \"%1\" está malformado.").arg(fileName));
        }
        found = timestamp::VerifiedTimestamp(
            QByteArrayView(ASN1_STRING_get0_data(value->value.sequence), ASN1_STRING_length(value->value.sequence)),
            SignatureValue(signer), fileName);
    }
    return found;
}

// The inner content of a SignedData whose type OpenSSL does not know: kept
// as the DER of its value.
PKCS7* InnerContent(const EncapsulatedContent& content) {
    Pkcs7Ptr inner(PKCS7_new());
    Asn1StringPtr sequence(ASN1_STRING_type_new(V_ASN1_SEQUENCE));
    // The string holds the whole DER, tag and length included, because OpenSSL writes a
    // V_ASN1_SEQUENCE value out as it stands. Only the digest leaves the header out.
    if (!inner || !sequence ||
        !ASN1_STRING_set(sequence.get(), content.der.constData(), static_cast<int>(content.der.size()))) {
        SigningFailed();
    }
    inner->type = OBJ_txt2obj(content.type.constData(), 1);
    inner->d.other = ASN1_TYPE_new();
    if (inner->type == nullptr || inner->d.other == nullptr) {
        SigningFailed();
    }
    // ASN1_TYPE_set takes over the string, hence the release. The earlier exits throw while the
    // smart pointers still own both objects.
    ASN1_TYPE_set(inner->d.other, V_ASN1_SEQUENCE, sequence.release());
    return inner.release();
}

// The content types PKCS#7 itself defines; a code signature's content is
// none of them.
bool IsPkcs7Type(const ASN1_OBJECT* type) {
    switch (OBJ_obj2nid(type)) {
    case NID_pkcs7_data:
    case NID_pkcs7_signed:
    case NID_pkcs7_enveloped:
    case NID_pkcs7_signedAndEnveloped:
    case NID_pkcs7_digest:
    case NID_pkcs7_encrypted:
        return true;
    default:
        return false;
    }
}

QDateTime TimeOf(const ASN1_TYPE* value) {
    // The value is null when the signer has no such attribute; that and any type other than the
    // two ASN.1 times give an invalid QDateTime.
    if (value == nullptr || (value->type != V_ASN1_UTCTIME && value->type != V_ASN1_GENERALIZEDTIME)) {
        return {};
    }
    std::tm tm{};
    if (!ASN1_TIME_to_tm(value->value.utctime, &tm)) {
        ERR_clear_error();
        return {};
    }
    // std::tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 is January
    // 2024.
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
                     QTime(tm.tm_hour, tm.tm_min, tm.tm_sec), Qt::UTC);
}

}  // namespace

QByteArray SignCode(const SigningRequest& request) {
    const QByteArrayView octets = ContentOctets(request.content.der);
    if (octets.isNull()) {
        throw CertServiceError(ErrorKind::Internal, QStringLiteral("Não foi possível montar a assinatura de código."),
                               QStringLiteral("conteúdo sem DER válido"));
    }
    Pkcs7Ptr message(PKCS7_new());
    if (!message || !PKCS7_set_type(message.get(), NID_pkcs7_signed)) {
        SigningFailed();
    }
    PKCS7_SIGNER_INFO* signer = PKCS7_add_signature(message.get(), request.certificate, request.key, EVP_sha256());
    if (signer == nullptr) {
        ThrowOpenSslError(ErrorKind::RefusedByPolicy, QStringLiteral("A chave do certificado não pode assinar código."));
    }
    if (request.certificates == nullptr) {
        if (!PKCS7_add_certificate(message.get(), request.certificate)) {
            SigningFailed();
        }
    } else {
        for (int i = 0; i < sk_X509_num(request.certificates); ++i) {
            if (!PKCS7_add_certificate(message.get(), sk_X509_value(request.certificates, i))) {
                SigningFailed();
            }
        }
    }

    Asn1ObjectPtr contentType(OBJ_txt2obj(request.content.type.constData(), 1));
    if (!contentType || !PKCS7_add_signed_attribute(signer, NID_pkcs9_contentType, V_ASN1_OBJECT, contentType.get())) {
        SigningFailed();
    }
    contentType.release();

    Asn1TimePtr signingTime(ASN1_TIME_set(nullptr, static_cast<time_t>(request.signingTime.toSecsSinceEpoch())));
    if (!signingTime || !PKCS7_add0_attrib_signing_time(signer, signingTime.get())) {
        SigningFailed();
    }
    signingTime.release();

    AddSequenceAttribute(&signer->auth_attr, Oid::kOpusInfo, OpusInfoDer(request.description, request.descriptionUrl));
    AddSequenceAttribute(&signer->auth_attr, Oid::kStatementType, StatementTypeDer());
    if (!request.documentName.isEmpty()) {
        // A second copy of the type: the first now belongs to its attribute.
        const Asn1ObjectPtr hintedType(OBJ_txt2obj(request.content.type.constData(), 1));
        if (!hintedType) {
            SigningFailed();
        }
        AddSequenceAttribute(&signer->auth_attr, Oid::kContentHints,
                             EncodeContentHints(request.documentName, hintedType.get()));
    }
    const QByteArray digest = Digest(EVP_sha256(), octets);
    if (!PKCS7_add1_attrib_digest(signer, reinterpret_cast<const unsigned char*>(digest.constData()),
                                  static_cast<int>(digest.size()))) {
        SigningFailed();
    }

    if (!PKCS7_set_content(message.get(), InnerContent(request.content))) {
        SigningFailed();
    }
    if (!PKCS7_SIGNER_INFO_sign(signer)) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível assinar com a chave do certificado."));
    }
    if (!request.timestampServers.isEmpty()) {
        AddSequenceAttribute(&signer->unauth_attr, Oid::kRfc3161Timestamp,
                             timestamp::RequestTimestamp(request.timestampServers, SignatureValue(signer)));
    }
    unsigned char* out = nullptr;
    const int length = i2d_PKCS7(message.get(), &out);
    const OpenSslBytesPtr owned(out);
    if (length <= 0) {
        SigningFailed();
    }
    return QByteArray(reinterpret_cast<const char*>(out), length);
}

CheckedSignature CheckCodeSignature(QByteArrayView der, const QString& fileName) {
    // Drains OpenSSL's error queue when called, at the throw, so the details include what the
    // failing step left there.
    const auto damaged = [&fileName] {
        return CertServiceError(ErrorKind::Damaged, QStringLiteral("A assinatura de \"%1\" está danificada.").arg(fileName),
                                DrainOpenSslErrors());
    };
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    Pkcs7Ptr message(d2i_PKCS7(nullptr, &bytes, static_cast<long>(der.size())));
    // d2i_PKCS7 leaves bytes just past what it parsed, which must be the end of the input. A view
    // of 1000 bytes whose message ends at 992 is refused for the 8 left over.
    if (!message || bytes != reinterpret_cast<const unsigned char*>(der.data()) + der.size() ||
        !PKCS7_type_is_signed(message.get()) || message->d.sign == nullptr ||
        message->d.sign->contents == nullptr) {
        throw damaged();
    }
    const PKCS7_SIGNED* signedData = message->d.sign;
    const PKCS7* inner = signedData->contents;
    // The type is tested before d.other is read: d is a union, and for the types PKCS#7 defines it
    // holds a different member.
    if (IsPkcs7Type(inner->type) || inner->d.other == nullptr ||
        inner->d.other->type != V_ASN1_SEQUENCE) {
        throw CertServiceError(ErrorKind::Damaged, QStringLiteral("A assinatura de \"%1\" não é uma assinatura de código.").arg(fileName),
                               QString::fromLatin1(DottedOid(inner->type)));
    }
    CheckedSignature checked;
    const ASN1_STRING* sequence = inner->d.other->value.sequence;
    // Copies the content, because the message it is read from is freed when this function returns.
    checked.content = {DottedOid(inner->type),
                       QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(sequence)),
                                  ASN1_STRING_length(sequence))};

    if (sk_PKCS7_SIGNER_INFO_num(signedData->signer_info) != 1) {
        throw CertServiceError(ErrorKind::Damaged, QStringLiteral("A assinatura de \"%1\" não tem um único signatário.").arg(fileName));
    }
    PKCS7_SIGNER_INFO* signer = sk_PKCS7_SIGNER_INFO_value(signedData->signer_info, 0);
    // The result is borrowed from the message's certificates, and is null when none has the
    // signer's issuer and serial number.
    X509* certificate = X509_find_by_issuer_and_serial(signedData->cert, signer->issuer_and_serial->issuer,
                                                       signer->issuer_and_serial->serial);
    if (certificate == nullptr) {
        throw CertServiceError(ErrorKind::Damaged,
            QStringLiteral("A assinatura de \"%1\" não traz o certificado do signatário.").arg(fileName));
    }

    const ASN1_TYPE* contentType = PKCS7_get_signed_attribute(signer, NID_pkcs9_contentType);
    const ASN1_OCTET_STRING* messageDigest = PKCS7_digest_from_attributes(signer->auth_attr);
    // The signature covers the attributes and not the content, so the signed type and digest are
    // what bind the content to it. Without this comparison the content could be relabelled as
    // another type and still verify.
    if (contentType == nullptr || contentType->type != V_ASN1_OBJECT || messageDigest == nullptr ||
        DottedOid(contentType->value.object) != checked.content.type) {
        throw CertServiceError(ErrorKind::Damaged,
            QStringLiteral("Os atributos assinados de \"%1\" não têm o tipo e o resumo do conteúdo.").arg(fileName));
    }
    const ASN1_OBJECT* digestAlgorithm = nullptr;
    X509_ALGOR_get0(&digestAlgorithm, nullptr, nullptr, signer->digest_alg);
    const EVP_MD* md = EVP_get_digestbyobj(digestAlgorithm);
    const QByteArrayView octets = ContentOctets(checked.content.der);
    // An algorithm OpenSSL does not know gives a null md.
    if (md == nullptr || octets.isNull()) {
        throw damaged();
    }
    if (Digest(md, octets) != QByteArrayView(ASN1_STRING_get0_data(messageDigest),
                                             ASN1_STRING_length(messageDigest))) {
        throw CertServiceError(ErrorKind::InvalidSignature,
            QStringLiteral("A assinatura de \"%1\" não confere com o conteúdo assinado.").arg(fileName));
    }

    // The signature covers the signed attributes, encoded as a SET OF.
    unsigned char* attributes = nullptr;
    // PKCS7_ATTR_VERIFY keeps the attributes in the order received instead of sorting them, so the
    // bytes match what was signed even if the signer did not sort.
    const int attributesLength = ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(signer->auth_attr), &attributes,
                                               ASN1_ITEM_rptr(PKCS7_ATTR_VERIFY));
    if (attributesLength <= 0) {
        throw damaged();
    }
    const OpenSslBytesPtr ownedAttributes(attributes);
    EvpMdCtxPtr context(EVP_MD_CTX_new());
    EVP_PKEY* publicKey = X509_get0_pubkey(certificate);
    // EVP_DigestVerify returns 1 only for a good signature; 0 for a mismatch and negative values
    // for errors are both refused by comparing with 1.
    if (!context || publicKey == nullptr ||
        EVP_DigestVerifyInit(context.get(), nullptr, md, nullptr, publicKey) != 1 ||
        EVP_DigestVerify(context.get(), ASN1_STRING_get0_data(signer->enc_digest),
                         static_cast<size_t>(ASN1_STRING_length(signer->enc_digest)), attributes,
                         static_cast<size_t>(attributesLength)) != 1) {
        throw CertServiceError(ErrorKind::InvalidSignature,
            QStringLiteral("A assinatura de \"%1\" não é válida para o certificado do signatário.").arg(fileName),
            DrainOpenSslErrors());
    }

    // The certificate belongs to the message, so the result takes a reference of its own.
    // X509_chain_up_ref does the same for the whole list.
    X509_up_ref(certificate);
    checked.signer.reset(certificate);
    checked.certificates.reset(X509_chain_up_ref(signedData->cert));
    checked.signingTime = TimeOf(PKCS7_get_signed_attribute(signer, NID_pkcs9_signingTime));
    // The assignment above always sets the optional, even from an invalid time, so a missing or
    // unreadable signing time is turned back into nullopt here.
    if (checked.signingTime && !checked.signingTime->isValid()) {
        checked.signingTime.reset();
    }
    for (int i = 0; i < X509at_get_attr_count(signer->auth_attr); ++i) {
        X509_ATTRIBUTE* attribute = X509at_get_attr(signer->auth_attr, i);
        const ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(attribute, 0);
        if (DottedOid(X509_ATTRIBUTE_get0_object(attribute)) == Oid::kContentHints && value != nullptr &&
            value->type == V_ASN1_SEQUENCE) {
            // fromRawData wraps the message's bytes without copying them. Hints without a
            // description give an empty name rather than an error, and if the attribute is
            // repeated the last one counts.
            checked.documentName =
                ContentHintsDescription(QByteArray::fromRawData(
                                            reinterpret_cast<const char*>(ASN1_STRING_get0_data(value->value.sequence)),
                                            ASN1_STRING_length(value->value.sequence)))
                    .value_or(QString());
        }
    }
    // Runs after the signature has been verified, since the countersignature is checked against
    // that same signature value.
    checked.timestamp = TimestampOf(signer, fileName);
    return checked;
}

}  // namespace certservice::authenticode
