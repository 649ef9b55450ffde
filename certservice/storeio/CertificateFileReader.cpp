/*
 * Turns the bytes of a certificate file into a list of DER certificates with optional private
 * keys, choosing the reader by content. ReadCertificateFile tries three forms in order: binary,
 * PEM blocks, then plain Base64 that decodes to one of the binary kinds. ReadBinary and ReadPem
 * fill the same list through shared Append helpers, which check the bytes before adding them. A
 * false result from either means the form was not recognised and the next one is tried; damage in
 * a recognised form throws, and only the first binary attempt may be forgiven, when a PEM marker
 * is present.
 */
#include "CertificateFileReader.h"

#include "certificate/CertificateDer.h"
#include "Base64Text.h"
#include "CertificateFileKind.h"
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

// One whole DER certificate, nothing after it.
bool IsWholeCertificate(QByteArrayView der) {
    const auto* start = reinterpret_cast<const unsigned char*>(der.data());
    const unsigned char* cursor = start;
    X509Ptr certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
    // d2i_X509 moves the cursor past what it parsed. A certificate of 800 bytes followed by one
    // line break leaves it at start + 800 while the input ends at start + 801, so the input is
    // refused.
    return certificate && cursor == start + der.size();
}

void AppendCertificate(FoundCertificates& found, QByteArrayView der, const QString& fileName) {
    if (!IsWholeCertificate(der)) {
        ThrowOpenSslError(ErrorKind::Damaged, DamagedCertificate(fileName));
    }
    // The checked bytes are kept as they came, not encoded again. The null is the private key,
    // which this kind of file does not supply.
    found.push_back({der.toByteArray(), nullptr});
}

void AppendPkcs7(FoundCertificates& found, QByteArrayView der, const QString& fileName) {
    const auto* start = reinterpret_cast<const unsigned char*>(der.data());
    const unsigned char* cursor = start;
    Pkcs7Ptr p7(d2i_PKCS7(nullptr, &cursor, static_cast<long>(der.size())));
    if (!p7 || cursor != start + der.size()) {
        ThrowOpenSslError(ErrorKind::Damaged, DamagedPkcs7(fileName));
    }
    if (!PKCS7_type_is_signed(p7.get())) {
        throw CertServiceError(ErrorKind::Input,
            QStringLiteral("O arquivo \"%1\" é uma mensagem PKCS #7 que não traz certificados.").arg(fileName));
    }
    // The signed structure or its certificate list may be absent. sk_X509_num gives -1 for a null
    // stack, so the loop then adds nothing.
    const STACK_OF(X509)* certificates = p7->d.sign != nullptr ? p7->d.sign->cert : nullptr;
    for (int i = 0; i < sk_X509_num(certificates); ++i) {
        // The certificates belong to p7, so each is encoded into bytes of its own before p7 is
        // freed.
        QByteArray certificateDer = CertificateDer(sk_X509_value(certificates, i));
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
            // The position is counted from one for the reader of the message. It is filled in
            // before the file name, so a percent sign in the name cannot be taken for a
            // placeholder.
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
    // Whole or damaged alike: each kind's reader names what is wrong.
    switch (SniffBinary(bytes).kind) {
    case BinaryKind::SerializedStore:
        AppendSerialized(found, bytes, fileName);
        return true;
    case BinaryKind::Certificate:
        AppendCertificate(found, bytes, fileName);
        return true;
    case BinaryKind::Pkcs7:
        AppendPkcs7(found, bytes, fileName);
        return true;
    case BinaryKind::Pkcs12:
        // This assigns where the other kinds append, because ReadPkcs12 returns a complete list.
        // Nothing is lost: both calls of ReadBinary start with an empty list.
        found = ReadPkcs12(bytes, fileName, password);
        return true;
    case BinaryKind::Unknown:
        return false;
    }
    return false;
}

// Owns the three buffers PEM_read_bio allocates for one block, so they are freed when the loop
// pass ends, also when an Append helper throws.
struct PemBlock {
    OpenSslBufferPtr<char> name;
    OpenSslBufferPtr<char> header;
    OpenSslBufferPtr<unsigned char> data;
    long length = 0;
};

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
        // The end of the blocks is told from damage by the last queued error, so a leftover from
        // an earlier step must not be there.
        ERR_clear_error();
        if (PEM_read_bio(bio.get(), &name, &header, &data, &length) != 1) {
            const unsigned long error = ERR_peek_last_error();
            if (ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE) {
                ERR_clear_error();
                break;  // no further block
            }
            ThrowOpenSslError(ErrorKind::Damaged, QStringLiteral("O arquivo PEM \"%1\" está danificado ou incompleto.").arg(fileName));
        }
        const PemBlock block{OpenSslBufferPtr<char>(name), OpenSslBufferPtr<char>(header),
                             OpenSslBufferPtr<unsigned char>(data), length};
        // Set for a block of any name. It lets the caller tell text with no PEM block at all,
        // which may still be Base64, from PEM that holds no certificate.
        anyBlock = true;
        const QByteArrayView der(reinterpret_cast<const char*>(block.data.get()), block.length);
        if (const auto certificate = CertificateOfPemBlock(name, der)) {
            AppendCertificate(found, *certificate, fileName);
        } else if (std::strcmp(name, PEM_STRING_PKCS7) == 0) {
            AppendPkcs7(found, der, fileName);
        }
        // Other blocks (keys, requests, revocation lists) are not certificates.
    }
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
    // Searched anywhere in the content, since PEM files may carry text before the first block.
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
        // The failed binary reading may have added certificates before it threw; they must not mix
        // with those of the PEM blocks.
        found.clear();
    }
    if (pem && ReadPem(found, content, fileName)) {
        return found;
    }
    // The decoded bytes go through the same binary readers, but an error here passes straight to
    // the caller, as no further form is left to try.
    if (const auto decoded = DecodedPlainBase64(content); decoded && ReadBinary(found, *decoded, fileName, password)) {
        return found;
    }
    throw CertServiceError(ErrorKind::Input, UnknownKind(fileName));
}

}  // namespace certservice::storeio
