/*
 * Reads a catalog as a PKCS#7 signed message and takes out the trust list it carries. Parse does
 * the validation for the methods that use the file's bytes, and throws when they are not one whole
 * message of that kind. Signing takes the content from it, and the finished signature then becomes
 * the entire output.
 */
#include "Catalog.h"

#include "AuthenticodeAsn1.h"
#include "CertServiceError.h"
#include "OpenSslPtr.h"

#include <openssl/err.h>
#include <openssl/pkcs7.h>

namespace certservice::authenticode {

Catalog::Parsed Catalog::Parse(QByteArrayView file) const {
    // A nonzero length that differs means trailing bytes, zero a broken element. An empty file
    // gives 0 on both sides, passes this test and is rejected by d2i_PKCS7 below.
    if (DerElementLength(file) != file.size()) {
        if (DerElementLength(file) != 0) {
            throw CertServiceError(ErrorKind::Damaged, QStringLiteral("Há bytes depois do fim do catálogo \"%1\".").arg(fileName()));
        }
        throw CertServiceError(ErrorKind::Damaged, QStringLiteral("O catálogo \"%1\" está danificado.").arg(fileName()));
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    Pkcs7Ptr message(d2i_PKCS7(nullptr, &bytes, static_cast<long>(file.size())));
    if (!message || !PKCS7_type_is_signed(message.get()) || message->d.sign == nullptr ||
        message->d.sign->contents == nullptr) {
        throw CertServiceError(ErrorKind::Damaged, QStringLiteral("O catálogo \"%1\" está danificado.").arg(fileName()),
                               DrainOpenSslErrors());
    }
    const PKCS7* inner = message->d.sign->contents;
    const QByteArray type = DottedOid(inner->type);
    // An unknown content type is kept as its DER (d.other).
    if (type != Oid::kCertificateTrustList || inner->d.other == nullptr ||
        inner->d.other->type != V_ASN1_SEQUENCE) {
        throw CertServiceError(ErrorKind::Damaged,
            QStringLiteral("O catálogo \"%1\" não contém uma lista de confiança de certificados.").arg(fileName()),
            QString::fromLatin1(type));
    }
    const ASN1_STRING* sequence = inner->d.other->value.sequence;
    Parsed parsed;
    // For a SEQUENCE held this way OpenSSL keeps the complete encoding, tag and length included.
    // The bytes are copied because message is freed on return.
    parsed.content = {type, QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(sequence)),
                                       ASN1_STRING_length(sequence))};
    // A missing stack counts as -1, hence the comparison with 0.
    parsed.hasSigners = sk_PKCS7_SIGNER_INFO_num(message->d.sign->signer_info) > 0;
    return parsed;
}

EncapsulatedContent Catalog::ContentToSign(const ContentString& file) const {
    return Parse(file.Bytes()).content;
}

void Catalog::CheckSignedContent(const ContentString&, const EncapsulatedContent& content) const {
    // The signature's own content is the catalog: the signature math covers it.
    if (content.type != Oid::kCertificateTrustList) {
        throw CertServiceError(ErrorKind::Damaged,
            QStringLiteral("O catálogo \"%1\" não contém uma lista de confiança de certificados.").arg(fileName()),
            QString::fromLatin1(content.type));
    }
}

QByteArray Catalog::EmbeddedSignature(const ContentString& file) const {
    // The file itself is the signature, so it is returned whole; a catalog without signers counts
    // as unsigned.
    return Parse(file.Bytes()).hasSigners ? file.Bytes() : QByteArray();
}

ByteRun Catalog::WithSignature(const ContentString& file, const QByteArray& signature) const {
    // Called for its checks alone: it throws if the file being replaced is not a catalog.
    Parse(file.Bytes());
    ByteRun signedFile;
    signedFile.Append(signature);
    return signedFile;
}

}  // namespace certservice::authenticode
