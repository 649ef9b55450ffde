/*
 * Saves one certificate either as its DER bytes or as a PFX assembled in memory with its key and
 * chain. The PFX path first refuses keys that must stay where they are, then asks ChainForExport
 * for the other certificates and lets OpenSSL encode the whole. The file is written only from
 * finished bytes, so a refusal or a failed encoding happens before the target is touched.
 */
#include "CertificateSave.h"

#include "CertServiceError.h"
#include "ExportChain.h"
#include "SecretPassword.h"
#include "WholeFileWriter.h"
#include "certificate/Certificate.h"
#include "keys/PrivateKey.h"

namespace certservice::storeio {

namespace {

QString NameOf(const Certificate& certificate) {
    return certificate.GetInfo(CertInfo::SubjectSimpleName);
}

}  // namespace

QByteArray WritePfx(const Certificate& certificate, const QString& password, int includeOption) {
    X509* x509 = certificate.x509();
    // Refused before the token is reached: no PIN is asked for nothing.
    if (const std::optional<keys::KeyPlace> place = keys::ListedPlace(certificate)) {
        throw CertServiceError(ErrorKind::RefusedByPolicy, QStringLiteral("A chave está no %1 e não pode ser exportada.").arg(keys::PlaceText(*place)));
    }
    const std::unique_ptr<keys::PrivateKey> key = keys::FindPrivateKey(certificate);
    if (!key) {
        throw CertServiceError(ErrorKind::RefusedByPolicy,
            QStringLiteral("O certificado \"%1\" não tem chave privada; salve-o como certificado.").arg(NameOf(certificate)));
    }
    // Catches a token key that ListedPlace did not report and that only the lookup revealed.
    if (key->Place().kind == keys::KeyPlace::Kind::Token) {
        throw CertServiceError(ErrorKind::RefusedByPolicy, QStringLiteral("A chave está no %1 e não pode ser exportada.").arg(keys::PlaceText(key->Place())));
    }
    if (!key->Exportable()) {
        throw CertServiceError(ErrorKind::RefusedByPolicy, QStringLiteral("A chave privada deste certificado não pode ser exportada."));
    }
    std::vector<X509Ptr> chain = ChainForExport(x509, includeOption);
    X509StackPtr others(sk_X509_new_null());
    if (!others) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível montar o arquivo PFX."));
    }
    for (X509Ptr& link : chain) {
        // sk_X509_push returns the new count, or 0 on failure. Ownership is given up only after
        // success, so a link has one owner at any time.
        if (sk_X509_push(others.get(), link.get()) > 0) {
            link.release();
        }
    }
    // The secret and the name are passed as raw pointers, so both objects must live until
    // PKCS12_create returns.
    const SecretPassword secret(password);
    const QByteArray friendlyName = NameOf(certificate).toUtf8();
    // Zeros choose OpenSSL 3's defaults: PBES2 with PBKDF2 and AES-256-CBC
    // for the key and the certificates, a SHA-256 MAC.
    Pkcs12Ptr p12(PKCS12_create(secret.c_str(), friendlyName.isEmpty() ? nullptr : friendlyName.constData(),
                                key->Evp(), x509, others.get(), 0, 0, 0, 0, 0));
    if (!p12) {
        ThrowOpenSslError(ErrorKind::Internal,
            QStringLiteral("Não foi possível montar o arquivo PFX do certificado \"%1\".").arg(NameOf(certificate)));
    }
    unsigned char* out = nullptr;
    const int length = i2d_PKCS12(p12.get(), &out);
    // Taken over before the length is tested, so the throw below frees the buffer too.
    const OpenSslBufferPtr<unsigned char> owned(out);
    if (length <= 0) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível montar o arquivo PFX."));
    }
    return QByteArray(reinterpret_cast<const char*>(out), length);
}

void SaveCertificate(const Certificate& certificate, const QString& fileName, const QString& password, int saveAs,
                     int includeOption) {
    // The plain form carries no key or chain, so password and includeOption are ignored.
    if (saveAs == SaveAs::Certificate) {
        certificate.x509();  // a damaged stored row is refused, not written out
        WriteWholeFile(fileName, certificate.der(), FileAccess::Usual);
        return;
    }
    // An unknown format is refused before the key is looked up.
    if (saveAs != SaveAs::Pfx) {
        throw CertServiceError(ErrorKind::UnsupportedChoice, QStringLiteral("O formato de gravação %1 não é aceito.").arg(saveAs));
    }
    const QByteArray pfx = WritePfx(certificate, password, includeOption);
    // Unlike the plain certificate, this file holds the private key, hence the narrower access.
    WriteWholeFile(fileName, pfx, FileAccess::OwnerOnly);
}

}  // namespace certservice::storeio
