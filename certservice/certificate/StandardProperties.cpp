/*
 * Derives a certificate's stored properties by hashing either its whole DER encoding or only its
 * public key bits. Both DigestOf overloads end in one OpenSSL call, whose failure is thrown as an
 * error, so a returned digest is complete.
 */
#include "StandardProperties.h"

#include "CertService.h"
#include "CertServiceError.h"

#include <openssl/evp.h>
#include <openssl/x509v3.h>

namespace certservice {

QByteArray DigestOf(const EVP_MD* md, const unsigned char* data, std::size_t size) {
    // Sized for OpenSSL's largest digest; the call sets how many bytes count, 20 for SHA-1 and 16
    // for MD5.
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size, out, &length, md, nullptr) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível calcular o resumo do certificado."));
    }
    return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(length));
}

QByteArray DigestOf(const EVP_MD* md, const QByteArray& data) {
    return DigestOf(md, reinterpret_cast<const unsigned char*>(data.constData()),
                    static_cast<std::size_t>(data.size()));
}

QList<QPair<int, QByteArray>> StandardProperties(X509* certificate, const QByteArray& der) {
    // The subjectPublicKey BIT STRING's contents, without the unused-bits
    // octet: what both key hashes below are taken over.
    const ASN1_BIT_STRING* publicKey = X509_get0_pubkey_bitstr(certificate);
    // Despite the name this is a count of bytes, as an ASN1_STRING's length is.
    const auto keyBits = static_cast<std::size_t>(publicKey->length);
    // Borrowed from the certificate, so not freed here; null when the extension is absent. When
    // present its bytes are copied as they stand, whatever their length.
    const ASN1_OCTET_STRING* subjectKeyId = X509_get0_subject_key_id(certificate);
    const QByteArray keyIdentifier =
        subjectKeyId ? QByteArray(reinterpret_cast<const char*>(subjectKeyId->data), subjectKeyId->length)
                     : DigestOf(EVP_sha1(), publicKey->data, keyBits);
    return {
        {PropId::Sha1Hash, DigestOf(EVP_sha1(), der)},
        {PropId::Md5Hash, DigestOf(EVP_md5(), der)},
        {PropId::KeyIdentifier, keyIdentifier},
        {PropId::SubjectPublicKeyMd5Hash, DigestOf(EVP_md5(), publicKey->data, keyBits)},
    };
}

}  // namespace certservice
