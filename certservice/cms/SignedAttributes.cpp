/*
 * Carries signing time and document name between a signer's Attributes and the signed attributes
 * of a CMS SignerInfo, with SignatureAttributes as the form in between. For signing, the requested
 * attributes are validated first and then written beside content type and digest; the signature
 * has to be made after that, since it covers them all. For reading, the mandatory pair is checked
 * strictly, while the optional two are simply left unset when unreadable. An unset optional means
 * absent in both directions.
 */
#include "SignedAttributes.h"

#include "Attribute.h"
#include "ContentHints.h"
#include "certificate/Asn1Text.h"
#include "OpenSslPtr.h"

#include <openssl/err.h>
#include <openssl/x509.h>

#include <ctime>

namespace certservice {

namespace {

// The one value of the signed attribute with this NID; nullptr when the
// attribute is absent. Fails when it is there twice or with other than one
// value.
const ASN1_TYPE* SingleValued(CMS_SignerInfo* signerInfo, int nid, const QString& failure) {
    // The search begins after the index it is given: -1 covers the whole list, and passing first
    // back below looks for a second occurrence. The value returned still belongs to the
    // SignerInfo.
    const int first = CMS_signed_get_attr_by_NID(signerInfo, nid, -1);
    if (first < 0) {
        return nullptr;
    }
    X509_ATTRIBUTE* attribute = CMS_signed_get_attr(signerInfo, first);
    if (CMS_signed_get_attr_by_NID(signerInfo, nid, first) >= 0 || X509_ATTRIBUTE_count(attribute) != 1) {
        throw CertServiceError(ErrorKind::Damaged, failure);
    }
    return X509_ATTRIBUTE_get0_type(attribute, 0);
}

// OpenSSL's add calls return 1 on success; anything else becomes an Internal error with the
// caller's text.
void AddOrThrow(int added, const QString& failure) {
    if (added != 1) {
        ThrowOpenSslError(ErrorKind::Internal, failure);
    }
}

}  // namespace

SignatureAttributes AttributesOfSigner(const Attributes& attributes) {
    SignatureAttributes wanted;
    for (const auto& attribute : attributes.All()) {
        const QVariant value = attribute->Value();
        switch (attribute->Name()) {
        case AttributeName::SigningTime: {
            // Tested before the value is read, so a repeated time is refused even if both are
            // equal.
            if (wanted.signingTime) {
                throw CertServiceError(ErrorKind::Input, QStringLiteral("O horário da assinatura foi dado mais de uma vez."));
            }
            const QDateTime time = value.toDateTime();
            // QVariant would also turn a text such as "2024-05-01T10:00:00" into a date, so the
            // stored type is tested as well as the result.
            if (value.metaType() != QMetaType::fromType<QDateTime>() || !time.isValid()) {
                throw CertServiceError(ErrorKind::Input, QStringLiteral("O horário da assinatura não é uma data válida."));
            }
            // The same instant in UTC: 10:00 at UTC-3 becomes 13:00.
            wanted.signingTime = time.toUTC();
            break;
        }
        case AttributeName::DocumentName:
            // An empty name also counts as given, so a second name after it is refused.
            if (wanted.documentName) {
                throw CertServiceError(ErrorKind::Input, QStringLiteral("O nome do documento foi dado mais de uma vez."));
            }
            if (value.metaType() != QMetaType::fromType<QString>()) {
                throw CertServiceError(ErrorKind::Input, QStringLiteral("O nome do documento não é um texto."));
            }
            wanted.documentName = value.toString();
            break;
        // Any other attribute stops the signing instead of being dropped silently.
        default:
            throw CertServiceError(ErrorKind::Input,
                QStringLiteral("A descrição do documento não pode ser incluída nesta assinatura."));
        }
    }
    return wanted;
}

void AddSignedAttributes(CMS_ContentInfo* cms, CMS_SignerInfo* signerInfo, const QByteArray& digest,
                         const SignatureAttributes& attributes, const QString& signerName) {
    const QString failure =
        QStringLiteral("Não foi possível montar os atributos da assinatura de \"%1\".").arg(signerName);
    const ASN1_OBJECT* contentType = CMS_get0_eContentType(cms);
    // A length of -1 tells OpenSSL that the pointer is an ASN.1 object to duplicate, not raw
    // bytes; the message keeps its own content type.
    AddOrThrow(CMS_signed_add1_attr_by_NID(signerInfo, NID_pkcs9_contentType, V_ASN1_OBJECT,
                                           contentType, -1),
               failure);
    // Here the length is real: OpenSSL copies that many digest bytes into a new OCTET STRING.
    AddOrThrow(CMS_signed_add1_attr_by_NID(signerInfo, NID_pkcs9_messageDigest, V_ASN1_OCTET_STRING,
                                           digest.constData(), static_cast<int>(digest.size())),
               failure);
    // Only whole seconds are stored: a time of 13:00:00.750 reads back as 13:00:00.
    if (attributes.signingTime) {
        // UTCTime from 1950 to 2049, GeneralizedTime outside, as RFC 5652
        // asks; ASN1_TIME_set picks the form.
        Asn1TimePtr time(ASN1_TIME_set(nullptr, static_cast<time_t>(attributes.signingTime->toSecsSinceEpoch())));
        if (!time) {
            ThrowOpenSslError(ErrorKind::Internal, failure);
        }
        // The type comes from the time just made, so the attribute is tagged with whichever form
        // was picked. OpenSSL stores a duplicate, and the smart pointer frees the original.
        AddOrThrow(CMS_signed_add1_attr_by_NID(signerInfo, NID_pkcs9_signingTime, time->type, time.get(), -1),
                   failure);
    }
    // contentDescription may not be empty: a signer without a document name
    // carries no hints.
    if (attributes.documentName && !attributes.documentName->isEmpty()) {
        // The hints also name the content type, so they get the same object as the content type
        // attribute above.
        const QByteArray hints = EncodeContentHints(*attributes.documentName, contentType);
        AddOrThrow(CMS_signed_add1_attr_by_NID(signerInfo, NID_id_smime_aa_contentHint, V_ASN1_SEQUENCE,
                                               hints.constData(), static_cast<int>(hints.size())),
                   failure);
    }
}

SignatureAttributes AttributesFound(CMS_SignerInfo* signerInfo) {
    SignatureAttributes found;
    const int timeAt = CMS_signed_get_attr_by_NID(signerInfo, NID_pkcs9_signingTime, -1);
    if (timeAt >= 0) {
        // An attribute with an empty value set gives nullptr here, hence the test before the type
        // is read.
        const ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(CMS_signed_get_attr(signerInfo, timeAt), 0);
        if (value != nullptr && (value->type == V_ASN1_UTCTIME || value->type == V_ASN1_GENERALIZEDTIME)) {
            // Both time types are ASN1_STRING structures in the same union, so reading utctime
            // serves a GeneralizedTime too.
            const QDateTime time = UtcDateTimeOf(value->value.utctime);
            if (time.isValid()) {
                found.signingTime = time;
            }
        }
    }
    const int hintsAt = CMS_signed_get_attr_by_NID(signerInfo, NID_id_smime_aa_contentHint, -1);
    if (hintsAt >= 0) {
        const ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(CMS_signed_get_attr(signerInfo, hintsAt), 0);
        // The union member may only be read as a sequence once the type says so; with another type
        // the name stays unset.
        if (value != nullptr && value->type == V_ASN1_SEQUENCE) {
            const ASN1_STRING* der = value->value.sequence;
            found.documentName = ContentHintsDescription(
                QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(der)), ASN1_STRING_length(der)));
        }
    }
    return found;
}

void RequireContentTypeAndDigest(CMS_ContentInfo* cms, CMS_SignerInfo* signerInfo, const QString& signerName) {
    // The count is negative only when the attribute set is absent. A set that is present but empty
    // counts 0, goes on, and is refused below for lacking both attributes.
    if (CMS_signed_get_attr_count(signerInfo) < 0) {
        return;  // no signed attributes: the signature covers the content itself
    }
    const QString malformed =
        QStringLiteral("Os atributos assinados de \"%1\" estão malformados.").arg(signerName);
    const ASN1_TYPE* contentType = SingleValued(signerInfo, NID_pkcs9_contentType, malformed);
    const ASN1_TYPE* digest = SingleValued(signerInfo, NID_pkcs9_messageDigest, malformed);
    // Absence is reported as an invalid signature, whereas a repeated or wrongly typed attribute
    // is reported as damage.
    if (contentType == nullptr || digest == nullptr) {
        throw CertServiceError(ErrorKind::InvalidSignature,
            QStringLiteral("A assinatura de \"%1\" não traz o tipo de conteúdo e o resumo da mensagem.")
                .arg(signerName));
    }
    // Must come before the comparison, which reads the value as an object. For the digest only
    // presence and type are settled here; its bytes are not compared with the content.
    if (contentType->type != V_ASN1_OBJECT || digest->type != V_ASN1_OCTET_STRING) {
        throw CertServiceError(ErrorKind::Damaged, malformed);
    }
    // OBJ_cmp gives 0 for equal identifiers.
    if (OBJ_cmp(contentType->value.object, CMS_get0_eContentType(cms)) != 0) {
        throw CertServiceError(ErrorKind::InvalidSignature,
            QStringLiteral("O tipo de conteúdo assinado por \"%1\" não é o da mensagem.").arg(signerName));
    }
}

// An unset optional adds nothing, so the target receives no placeholder for a time or name that
// was not found.
void FillAttributes(Attributes& target, const SignatureAttributes& found) {
    if (found.signingTime) {
        target.Add(std::make_shared<Attribute>(AttributeName::SigningTime, QVariant(*found.signingTime)));
    }
    if (found.documentName) {
        target.Add(std::make_shared<Attribute>(AttributeName::DocumentName, QVariant(*found.documentName)));
    }
}

}  // namespace certservice
