#include "CertificateFacts.h"

#include "certificate/Certificate.h"

#include "CertService.h"
#include "CertServiceError.h"

namespace certservice::storage {

namespace {

QByteArray Digest(const EVP_MD* md, const unsigned char* data, std::size_t size) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size, out, &length, md, nullptr) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível calcular o resumo do certificado."));
    }
    return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(length));
}

QByteArray Digest(const EVP_MD* md, const QByteArray& data) {
    return Digest(md, reinterpret_cast<const unsigned char*>(data.constData()),
                  static_cast<std::size_t>(data.size()));
}

}  // namespace

QByteArray PublicKeyHash(const X509* certificate) {
    unsigned char* spki = nullptr;
    const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate), &spki);
    if (length <= 0) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível ler a chave pública do certificado."));
    }
    QByteArray hash = Digest(EVP_sha256(), spki, static_cast<std::size_t>(length));
    OPENSSL_free(spki);
    return hash;
}

PreparedCertificate PrepareCertificate(const QByteArray& der) {
    const auto certificate = Certificate::FromDer(der);
    X509Ptr x509(certificate->x509());
    X509_up_ref(x509.get());
    PreparedCertificate prepared;
    prepared.der = der;
    prepared.subjectSimpleName = certificate->GetInfo(CertInfo::SubjectSimpleName);
    prepared.sha1 = Digest(EVP_sha1(), der);
    prepared.publicKeyHash = PublicKeyHash(x509.get());

    // The subjectPublicKey BIT STRING's contents, without the unused-bits
    // octet: what both key hashes below are taken over.
    const ASN1_BIT_STRING* publicKey = X509_get0_pubkey_bitstr(x509.get());
    const auto keyBits = static_cast<std::size_t>(publicKey->length);
    const ASN1_OCTET_STRING* subjectKeyId = X509_get0_subject_key_id(x509.get());
    const QByteArray keyIdentifier =
        subjectKeyId ? QByteArray(reinterpret_cast<const char*>(subjectKeyId->data), subjectKeyId->length)
                     : Digest(EVP_sha1(), publicKey->data, keyBits);

    prepared.properties = {
        {PropId::Sha1Hash, prepared.sha1},
        {PropId::Md5Hash, Digest(EVP_md5(), der)},
        {PropId::KeyIdentifier, keyIdentifier},
        {PropId::SubjectPublicKeyMd5Hash, Digest(EVP_md5(), publicKey->data, keyBits)},
    };
    prepared.x509 = std::move(x509);
    return prepared;
}

}  // namespace certservice::storage
