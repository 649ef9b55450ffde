#include "CertificateFile.h"

#include "CertServiceError.h"
#include "OpenSslPtr.h"
#include "ServiceStart.h"
#include "certificate/Certificate.h"
#include "cms/EnvelopeStream.h"
#include "cms/SignedMessage.h"
#include "storeio/Base64Text.h"
#include "storeio/CertificateFileKind.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstring>
#include <optional>

namespace certservice {

namespace {

const QString kNoCertificate = QStringLiteral("O arquivo não contém um certificado X.509.");

// The DER of the first certificate block, as Load reads it
// (storeio::CertificateOfPemBlock); nullopt when the text has none. Other
// blocks (keys, PKCS #7) are passed over.
std::optional<QByteArray> FirstPemCertificate(const QByteArray& bytes) {
    if (!bytes.contains("-----BEGIN ")) {
        return std::nullopt;
    }
    BioPtr bio(BIO_new_mem_buf(bytes.constData(), static_cast<int>(bytes.size())));
    if (!bio) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não há memória para ler o certificado."));
    }
    for (;;) {
        char* name = nullptr;
        char* header = nullptr;
        unsigned char* data = nullptr;
        long length = 0;
        if (PEM_read_bio(bio.get(), &name, &header, &data, &length) != 1) {
            ERR_clear_error();
            return std::nullopt;
        }
        const OpenSslBufferPtr<char> ownedName(name);
        const OpenSslBufferPtr<char> ownedHeader(header);
        const OpenSslBufferPtr<unsigned char> ownedData(data);
        auto certificate = storeio::CertificateOfPemBlock(
            name, QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length)));
        if (certificate) {
            ERR_clear_error();
            return certificate;
        }
    }
}

bool IsWholeDerCertificate(const QByteArray& bytes) {
    const storeio::SniffedBinary binary = storeio::SniffBinary(bytes);
    return binary.whole && binary.kind == storeio::BinaryKind::Certificate;
}

// The certificate file as DER: the bytes themselves, their first PEM
// certificate, or the certificate their plain Base64 decodes to, the forms
// Load reads a certificate in; nullopt for any other content.
std::optional<QByteArray> CertificateDer(const QByteArray& bytes) {
    if (IsWholeDerCertificate(bytes)) {
        return bytes;
    }
    if (auto pem = FirstPemCertificate(bytes)) {
        return pem;
    }
    if (auto decoded = storeio::DecodedPlainBase64(bytes); decoded && IsWholeDerCertificate(*decoded)) {
        return decoded;
    }
    return std::nullopt;
}

// A SignedData without signers is a mere carrier of certificates, hence a bundle.
// ParseSignedMessage also takes Base64 and PEM, so those forms are recognised here; what it
// refuses, damaged messages included, becomes nullopt.
std::optional<FileContentKind> SignedDataKind(const QByteArray& bytes) {
    try {
        const CmsContentInfoPtr message = ParseSignedMessage(bytes);
        const STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(message.get());
        ERR_clear_error();
        return sk_CMS_SignerInfo_num(signers) > 0 ? FileContentKind::SignedMessage
                                                  : FileContentKind::CertificateBundle;
    } catch (const CertServiceError&) {
        ERR_clear_error();
        return std::nullopt;
    }
}

// A PFX or a serialized store, whole; in binary, as their plain Base64
// decodes.
std::optional<FileContentKind> PfxOrSerializedStore(const QByteArray& bytes) {
    const storeio::SniffedBinary binary = storeio::SniffBinary(bytes);
    if (binary.whole && binary.kind == storeio::BinaryKind::Pkcs12) {
        return FileContentKind::Pfx;
    }
    if (binary.whole && binary.kind == storeio::BinaryKind::SerializedStore) {
        return FileContentKind::SerializedStore;
    }
    return std::nullopt;
}

}  // namespace

FileContentKind KindOfFileContent(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        return FileContentKind::Unknown;
    }
    try {
        if (const auto der = CertificateDer(bytes); der && IsWholeDerCertificate(*der)) {
            return FileContentKind::Certificate;
        }
    } catch (const CertServiceError&) {
        return FileContentKind::Unknown;
    }
    if (const auto signedData = SignedDataKind(bytes)) {
        return *signedData;
    }
    if (const auto kind = PfxOrSerializedStore(bytes)) {
        return *kind;
    }
    // In plain Base64 too, as Load reads them (and as the store's own
    // export writes the serialized store).
    if (const auto decoded = storeio::DecodedPlainBase64(bytes)) {
        if (const auto kind = PfxOrSerializedStore(*decoded)) {
            return *kind;
        }
    }
    return KindOfEncryptedContent(ContentString::FromBytes(bytes));
}

FileContentKind KindOfEncryptedContent(const ContentString& content) {
    switch (cms::KindOfEncryptedMessage(content)) {
    case cms::EncryptedFor::Certificate: return FileContentKind::Envelope;
    case cms::EncryptedFor::Password: return FileContentKind::PasswordEncrypted;
    case cms::EncryptedFor::None: break;
    }
    return FileContentKind::Unknown;
}

std::shared_ptr<ICertificate2> CertificateFromBytes(const QByteArray& bytes) {
    StartService();
    if (const auto der = CertificateDer(bytes); der && !der->isEmpty()) {
        return Certificate::FromDer(*der);
    }
    throw CertServiceError(ErrorKind::Input, kNoCertificate);
}

}  // namespace certservice
