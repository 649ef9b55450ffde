/*
 * Computes what is kept beside a certificate from its DER bytes: one parse yields the name, the
 * thumbprint, the properties and the hash that leads to its private key.
 */
#include "CertificateFacts.h"

#include "certificate/Certificate.h"
#include "certificate/StandardProperties.h"

#include "CertService.h"
#include "CertServiceError.h"

namespace certservice::storage {

QByteArray PublicKeyHash(const X509* certificate) {
    unsigned char* spki = nullptr;
    // Given a null pointer, OpenSSL allocates the buffer itself, so it has to be freed once
    // hashed.
    const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate), &spki);
    if (length <= 0) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível ler a chave pública do certificado."));
    }
    QByteArray hash = DigestOf(EVP_sha256(), spki, static_cast<std::size_t>(length));
    OPENSSL_free(spki);
    return hash;
}

PreparedCertificate PrepareCertificate(const QByteArray& der) {
    const auto certificate = Certificate::FromDer(der);
    X509Ptr x509(certificate->x509());
    // The smart pointer gives up one reference when it goes, so one is taken for it here; the X509
    // then outlives the Certificate object.
    X509_up_ref(x509.get());
    PreparedCertificate prepared;
    prepared.der = der;
    prepared.subjectSimpleName = certificate->GetInfo(CertInfo::SubjectSimpleName);
    prepared.sha1 = DigestOf(EVP_sha1(), der);
    prepared.properties = StandardProperties(x509.get(), der);
    prepared.publicKeyHash = PublicKeyHash(x509.get());
    prepared.x509 = std::move(x509);
    return prepared;
}

}  // namespace certservice::storage
