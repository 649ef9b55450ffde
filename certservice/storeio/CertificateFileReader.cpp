/*
 * Turns the bytes of a file into a list of certificates by trying the forms in a fixed order:
 * serialized store, one whole DER object, PEM blocks, and last plain Base64, whose decoded bytes
 * go through the binary path again. Recognition and reading are separate: the first only picks a
 * kind, then the reader of that kind parses again and throws its own message. The readers share
 * one list, which must be empty when a form is tried, so a failed binary attempt is wiped before
 * the PEM text is read.
 */
#include "CertificateFileReader.h"

#include "Base64Text.h"
#include "CertServiceError.h"
#include "Pkcs12Reader.h"
#include "SerializedStore.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>

#include <cstring>

namespace certservice::storeio {

namespace {

// Unknown is not an error by itself: it sends the caller on to the text forms.
enum class DerKind { Certificate, Pkcs7, Pkcs12, Unknown };

// Whether the bytes are one whole object of the type d2i reads, nothing
// after it. d2i reads BER too, as other programs write it (indefinite
// lengths, constructed strings).
template <typename T, typename Free>
bool ParsesWhole(QByteArrayView der, T* (*d2i)(T**, const unsigned char**, long), Free free) {
    const auto* start = reinterpret_cast<const unsigned char*>(der.data());
    const unsigned char* cursor = start;
    T* parsed = d2i(nullptr, &cursor, static_cast<long>(der.size()));
    // d2i moves cursor past what it read, so anything short of the end means trailing bytes: a
    // 900-byte certificate followed by a line feed stops at 900 of 901 and is not whole.
    const bool whole = parsed != nullptr && cursor == start + der.size();
    free(parsed);
    // A kind that does not match leaves errors in OpenSSL's per-thread queue; they are dropped
    // here so that they do not mix with those of a later, real failure.
    ERR_clear_error();
    return whole;
}

// What the bytes parse as.
DerKind ParsedDerKind(QByteArrayView der) {
    if (ParsesWhole(der, d2i_X509, X509_free)) {
        return DerKind::Certificate;
    }
    if (ParsesWhole(der, d2i_PKCS7, PKCS7_free)) {
        return DerKind::Pkcs7;
    }
    if (ParsesWhole(der, d2i_PKCS12, PKCS12_free)) {
        return DerKind::Pkcs12;
    }
    return DerKind::Unknown;
}

// For bytes that parse as none of the kinds: what the outer SEQUENCE holds
// first tells which kind was damaged, so the file gets the message of its
// own kind. A certificate starts with its to-be-signed SEQUENCE, a PKCS #7
// ContentInfo with its content type OID, a PFX with its version INTEGER.
// The outer length may be definite or, as BER writers leave it, indefinite.
DerKind DamagedDerKind(QByteArrayView der) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    const qsizetype size = der.size();
    if (size < 2 || bytes[0] != 0x30) {
        return DerKind::Unknown;
    }
    qsizetype header = 2;
    // Above 0x80 the low seven bits count the length bytes that follow. For 30 82 03 10 30 that is
    // 2, so header becomes 4 and bytes[4], 0x30, says certificate. Exactly 0x80 is the indefinite
    // form, with no length bytes, and the content starts at 2.
    if (bytes[1] > 0x80) {
        const int lengthBytes = bytes[1] & 0x7F;
        if (lengthBytes > 4) {
            return DerKind::Unknown;
        }
        header += lengthBytes;
    }
    // The file may end within or right after the header, as 30 82 03 10 alone does (header 4, size
    // 4); there is then no first element to look at.
    if (header >= size) {
        return DerKind::Unknown;
    }
    switch (bytes[header]) {
    case 0x30:
        return DerKind::Certificate;
    case 0x06:
        return DerKind::Pkcs7;
    case 0x02:
        return DerKind::Pkcs12;
    default:
        return DerKind::Unknown;
    }
}

QString UnknownKind(const QString& fileName) {
    return QStringLiteral("O arquivo \"%1\" não é um certificado, um pacote PKCS #7, um arquivo PFX nem um "
                          "repositório serializado.")
        .arg(fileName);
}

QString DamagedCertificate(const QString& fileName) {
    return QStringLiteral("O certificado do arquivo \"%1\" está danificado ou incompleto.").arg(fileName);
}

QString DamagedPkcs7(const QString& fileName) {
    return QStringLiteral("O pacote PKCS #7 do arquivo \"%1\" está danificado ou incompleto.").arg(fileName);
}

// Encodes into a buffer that OpenSSL allocates because der starts as null. The owner takes it
// before the length is tested, so both returns free it. An empty result means that encoding
// failed.
QByteArray DerOf(const X509* certificate) {
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate, &der);
    const OpenSslBufferPtr<unsigned char> owned(der);
    if (length <= 0) {
        return {};
    }
    return QByteArray(reinterpret_cast<const char*>(der), length);
}

// One whole DER certificate, nothing after it.
bool IsWholeCertificate(QByteArrayView der) {
    const auto* start = reinterpret_cast<const unsigned char*>(der.data());
    const unsigned char* cursor = start;
    X509Ptr certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
    return certificate && cursor == start + der.size();
}

void AppendCertificate(FoundCertificates& found, QByteArrayView der, const QString& fileName) {
    if (!IsWholeCertificate(der)) {
        ThrowOpenSslError(ErrorKind::Damaged, DamagedCertificate(fileName));
    }
    // The bytes are copied as they came, not encoded again. The copy is needed because der may
    // view a PEM block that is freed at the end of its loop turn.
    found.push_back({der.toByteArray(), nullptr});
}

void AppendPkcs7(FoundCertificates& found, QByteArrayView der, const QString& fileName) {
    const auto* start = reinterpret_cast<const unsigned char*>(der.data());
    const unsigned char* cursor = start;
    Pkcs7Ptr p7(d2i_PKCS7(nullptr, &cursor, static_cast<long>(der.size())));
    // Bytes that only looked like PKCS #7 to DamagedDerKind arrive here as well, and this is where
    // they get their message.
    if (!p7 || cursor != start + der.size()) {
        ThrowOpenSslError(ErrorKind::Damaged, DamagedPkcs7(fileName));
    }
    // The content pointer d is a union, so the type must be known to be signed before d.sign is
    // read.
    if (!PKCS7_type_is_signed(p7.get())) {
        throw CertServiceError(ErrorKind::Input,
            QStringLiteral("O arquivo \"%1\" é uma mensagem PKCS #7 que não traz certificados.").arg(fileName));
    }
    // A signed message may lack its content or its certificates. sk_X509_num gives -1 for a null
    // stack, so the loop below then adds nothing.
    const STACK_OF(X509)* certificates = p7->d.sign != nullptr ? p7->d.sign->cert : nullptr;
    for (int i = 0; i < sk_X509_num(certificates); ++i) {
        QByteArray certificateDer = DerOf(sk_X509_value(certificates, i));
        if (certificateDer.isEmpty()) {
            ThrowOpenSslError(ErrorKind::Damaged, DamagedPkcs7(fileName));
        }
        found.push_back({std::move(certificateDer), nullptr});
    }
}

void AppendSerialized(FoundCertificates& found, QByteArrayView bytes, const QString& fileName) {
    const QList<QByteArray> certificates = ReadSerializedStore(bytes, fileName);
    for (qsizetype i = 0; i < certificates.size(); ++i) {
        if (!IsWholeCertificate(certificates[i])) {
            ThrowOpenSslError(ErrorKind::Damaged, QStringLiteral("O certificado %1 do repositório serializado \"%2\" está danificado.")
                                  .arg(i + 1)
                                  .arg(fileName));
        }
        found.push_back({certificates[i], nullptr});
    }
}

// A binary file: DER of one of the three kinds, or the serialized store.
// False when it is neither, so the caller may try the text forms.
bool ReadBinary(FoundCertificates& found, QByteArrayView bytes, const QString& fileName,
                const QString& password) {
    if (LooksLikeSerializedStore(bytes)) {
        AppendSerialized(found, bytes, fileName);
        return true;
    }
    DerKind kind = ParsedDerKind(bytes);
    // The guess from the first bytes is used only when nothing parsed whole. A truncated
    // certificate thus goes to AppendCertificate, which throws its damage message, instead of
    // being reported as an unknown kind.
    if (kind == DerKind::Unknown) {
        kind = DamagedDerKind(bytes);
    }
    switch (kind) {
    case DerKind::Certificate:
        AppendCertificate(found, bytes, fileName);
        return true;
    case DerKind::Pkcs7:
        AppendPkcs7(found, bytes, fileName);
        return true;
    case DerKind::Pkcs12:
        // Replaces the list instead of adding to it, since the PFX reader returns certificates
        // together with their keys; the list is empty at this point.
        found = ReadPkcs12(bytes, fileName, password);
        return true;
    case DerKind::Unknown:
        return false;
    }
    return false;
}

// Owns the three buffers PEM_read_bio allocates for one block, so they are freed at the end of
// each loop turn, also when a reader throws.
struct PemBlock {
    OpenSslBufferPtr<char> name;
    OpenSslBufferPtr<char> header;
    OpenSslBufferPtr<unsigned char> data;
    long length = 0;
};

// Reads blocks until none is left and collects the certificates among them. False means that not
// one block was found, which leaves the caller free to try plain Base64; blocks without a
// certificate throw instead. The BIO reads text in place, so text must outlive it.
bool ReadPem(FoundCertificates& found, QByteArrayView text, const QString& fileName) {
    BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    if (!bio) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível ler o arquivo \"%1\".").arg(fileName));
    }
    bool anyBlock = false;
    for (;;) {
        char* name = nullptr;
        char* header = nullptr;
        unsigned char* data = nullptr;
        long length = 0;
        // The test after a failed read looks at the last queued error, which must come from this
        // read alone.
        ERR_clear_error();
        if (PEM_read_bio(bio.get(), &name, &header, &data, &length) != 1) {
            const unsigned long error = ERR_peek_last_error();
            // PEM_read_bio reports the end of the input as a missing start line, so this is the
            // normal way out, even on the first turn. Any other error is damage and throws,
            // although earlier blocks may have been read well.
            if (ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE) {
                ERR_clear_error();
                break;  // no further block
            }
            ThrowOpenSslError(ErrorKind::Damaged, QStringLiteral("O arquivo PEM \"%1\" está danificado ou incompleto.").arg(fileName));
        }
        const PemBlock block{OpenSslBufferPtr<char>(name), OpenSslBufferPtr<char>(header),
                             OpenSslBufferPtr<unsigned char>(data), length};
        anyBlock = true;
        const QByteArrayView der(reinterpret_cast<const char*>(block.data.get()), block.length);
        if (std::strcmp(name, PEM_STRING_X509) == 0 || std::strcmp(name, PEM_STRING_X509_OLD) == 0) {
            AppendCertificate(found, der, fileName);
        } else if (std::strcmp(name, PEM_STRING_X509_TRUSTED) == 0) {
            // The certificate followed by its trust settings, which a store
            // decides for itself.
            const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
            X509Ptr certificate(d2i_X509_AUX(nullptr, &cursor, static_cast<long>(der.size())));
            // d2i_X509_AUX reads the certificate and its trust settings; encoding with i2d_X509
            // then writes the certificate alone.
            const QByteArray plain = certificate ? DerOf(certificate.get()) : QByteArray();
            if (plain.isEmpty()) {
                ThrowOpenSslError(ErrorKind::Damaged, DamagedCertificate(fileName));
            }
            found.push_back({plain, nullptr});
        } else if (std::strcmp(name, PEM_STRING_PKCS7) == 0) {
            AppendPkcs7(found, der, fileName);
        }
        // Other blocks (keys, requests, revocation lists) are not certificates.
    }
    // A file with only a private key, for example, ends here: it was PEM, so trying other forms
    // would only hide the reason.
    if (anyBlock && found.empty()) {
        throw CertServiceError(ErrorKind::Input,
            QStringLiteral("O arquivo PEM \"%1\" não traz nenhum certificado.").arg(fileName));
    }
    return anyBlock;
}

}  // namespace

FoundCertificates ReadCertificateFile(QByteArrayView content, const QString& fileName, const QString& password) {
    if (content.isEmpty()) {
        throw CertServiceError(ErrorKind::Input, QStringLiteral("O arquivo \"%1\" está vazio.").arg(fileName));
    }
    FoundCertificates found;
    // The marker decides two things: whether a failed binary read is final, and whether the PEM
    // reader runs at all.
    const bool pem = content.indexOf(QByteArrayView("-----BEGIN ")) >= 0;
    try {
        if (ReadBinary(found, content, fileName, password)) {
            return found;
        }
    } catch (const CertServiceError&) {
        // Text before a PEM block may happen to start like DER ("0 ...").
        if (!pem) {
            throw;
        }
        // The failed read may have added entries before it threw, such as the first two of a PKCS
        // #7 bundle whose third could not be encoded. Left in place, they would join the PEM
        // certificates and defeat ReadPem's test for an empty list.
        found.clear();
    }
    if (pem && ReadPem(found, content, fileName)) {
        return found;
    }
    // This runs outside the try, so damage inside the decoded bytes is thrown as it is. A text
    // with the PEM marker gives nullopt here, because '-' is not in the Base64 alphabet, and ends
    // as an unknown kind.
    if (const auto decoded = DecodedPlainBase64(content); decoded && ReadBinary(found, *decoded, fileName, password)) {
        return found;
    }
    throw CertServiceError(ErrorKind::Input, UnknownKind(fileName));
}

}  // namespace certservice::storeio
