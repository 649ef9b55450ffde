/*
 * Tells what kind of certificate content a byte array holds, and builds a certificate from one.
 * Recognition tries the formats in a fixed order and takes the first match: DER certificate, PEM
 * certificate, signed message, PFX, serialized store, then the last two again from plain Base64. A
 * failed guess is a normal outcome here, so the helpers clear OpenSSL's error queue and answer
 * with false or nullopt. Building a certificate accepts the two certificate forms and throws for
 * the rest.
 */
#include "CertificateFile.h"

#include "CertServiceError.h"
#include "OpenSslPtr.h"
#include "ServiceStart.h"
#include "certificate/Certificate.h"
#include "cms/SignedMessage.h"
#include "storeio/Base64Text.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstring>
#include <optional>

namespace certservice {

namespace {

const QString kNoCertificate = QStringLiteral("O arquivo não contém um certificado X.509.");

// The DER of the first CERTIFICATE (or "X509 CERTIFICATE") block; nullopt
// when the text has none. Other blocks (keys, PKCS #7) are passed over.
std::optional<QByteArray> FirstPemCertificate(const QByteArray& bytes) {
    if (!bytes.contains("-----BEGIN ")) {
        return std::nullopt;
    }
    // The BIO reads the bytes in place without copying them, so they must outlive it.
    BioPtr bio(BIO_new_mem_buf(bytes.constData(), static_cast<int>(bytes.size())));
    if (!bio) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não há memória para ler o certificado."));
    }
    for (;;) {
        char* name = nullptr;
        char* header = nullptr;
        unsigned char* data = nullptr;
        long length = 0;
        // Reaching the end of the text fails in the same way as a malformed block, so either one
        // ends the search with nullopt.
        if (PEM_read_bio(bio.get(), &name, &header, &data, &length) != 1) {
            ERR_clear_error();
            return std::nullopt;
        }
        // OpenSSL allocates these three anew for each block. The owners free them on every turn of
        // the loop and on return, after the data has been copied.
        const OpenSslBufferPtr<char> ownedName(name);
        const OpenSslBufferPtr<char> ownedHeader(header);
        const OpenSslBufferPtr<unsigned char> ownedData(data);
        if (std::strcmp(name, PEM_STRING_X509) == 0 || std::strcmp(name, PEM_STRING_X509_OLD) == 0) {
            return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
        }
    }
}

// The structure must fill the input: one stray byte after a valid certificate leaves cursor short
// of the end, and the answer is false.
bool IsWholeDerCertificate(const QByteArray& bytes) {
    const auto* start = reinterpret_cast<const unsigned char*>(bytes.constData());
    const unsigned char* cursor = start;
    const X509Ptr x509(d2i_X509(nullptr, &cursor, bytes.size()));
    ERR_clear_error();
    return x509 && cursor == start + bytes.size();
}

// Parses the outer structure alone, so no password is needed to recognise a PFX.
bool IsWholePkcs12(const QByteArray& bytes) {
    const auto* start = reinterpret_cast<const unsigned char*>(bytes.constData());
    const unsigned char* cursor = start;
    const Pkcs12Ptr pfx(d2i_PKCS12(nullptr, &cursor, bytes.size()));
    ERR_clear_error();
    return pfx && cursor == start + bytes.size();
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

// The header of a serialized store: the words 0 and "CERT", little-endian.
bool StartsAsSerializedStore(const QByteArray& bytes) {
    static const QByteArray header = QByteArray::fromHex("0000000043455254");
    // The header alone decides; the rest of the store is not examined.
    return bytes.startsWith(header);
}

std::optional<FileContentKind> PfxOrSerializedStore(const QByteArray& bytes) {
    if (IsWholePkcs12(bytes)) {
        return FileContentKind::Pfx;
    }
    if (StartsAsSerializedStore(bytes)) {
        return FileContentKind::SerializedStore;
    }
    return std::nullopt;
}

}  // namespace

FileContentKind KindOfFileContent(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        return FileContentKind::Unknown;
    }
    // FirstPemCertificate throws when it cannot get a BIO; that ends as Unknown and does not reach
    // the caller.
    try {
        if (IsWholeDerCertificate(bytes)) {
            return FileContentKind::Certificate;
        }
        // PEM decoding checks the label and the Base64, not what is inside, so the decoded block
        // must still parse as a certificate.
        if (const auto pem = FirstPemCertificate(bytes); pem && IsWholeDerCertificate(*pem)) {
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
        // Content that decodes as Base64 but matches neither format is Unknown.
        return PfxOrSerializedStore(*decoded).value_or(FileContentKind::Unknown);
    }
    return FileContentKind::Unknown;
}

std::shared_ptr<ICertificate2> CertificateFromBytes(const QByteArray& bytes) {
    // Runs before any parsing, so OpenSSL's providers are loaded by the time a certificate is
    // built.
    StartService();
    if (IsWholeDerCertificate(bytes)) {
        return Certificate::FromDer(bytes);
    }
    if (const auto der = FirstPemCertificate(bytes)) {
        return Certificate::FromDer(*der);
    }
    throw CertServiceError(ErrorKind::Input, kNoCertificate);
}

}  // namespace certservice
