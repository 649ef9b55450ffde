/*
 * Turns the bytes of a signed message into OpenSSL's CMS structure and back, and reaches the
 * document inside one. ParseSignedMessage tries the bytes as DER first and as Base64 or PEM text
 * second, then accepts the result only when nothing follows it and its type is SignedData.
 * RequireSignedMessageStart judges a file by its first bytes alone, so SignedData can refuse one
 * before reading it whole. Refused input is thrown as CertServiceError, whose kind tells empty,
 * foreign and damaged bytes apart.
 */
#include "SignedMessage.h"

#include "CertServiceError.h"

#include <openssl/err.h>

namespace certservice {

namespace {

const QString kEmpty = QStringLiteral("A mensagem assinada está vazia.");
const QString kNotSigned = QStringLiteral("Os dados não são uma mensagem assinada.");
const QString kDamaged = QStringLiteral("A mensagem assinada está danificada.");

// The DER of the OID 1.2.840.113549.1.7 (PKCS #7 content types), which a
// ContentInfo names within its first bytes: bytes with it are a damaged
// message, bytes without it are no message at all.
bool NamesPkcs7ContentType(const QByteArray& bytes) {
    // The last byte of the OID, which picks the type, is left out, so each type under the prefix
    // matches. After a header such as 30 82 xx xx the OID starts at offset 4 and these ten bytes
    // end at 14, well within the 24 searched.
    static const QByteArray prefix = QByteArray::fromHex("06092a864886f70d0107");
    return bytes.left(24).contains(prefix);
}

// The Base64 text of Sign with Encoding::Base64 (64-character lines, CR LF),
// or a PEM block; empty when the bytes are not such text.
QByteArray DecodeBase64Text(const QByteArray& bytes) {
    QByteArray text = bytes;
    if (text.trimmed().startsWith("-----BEGIN ")) {
        const qsizetype bodyStart = text.indexOf('\n');
        const qsizetype footer = text.indexOf("-----END ");
        // A missing footer is -1 and so also less than bodyStart: a BEGIN line without its END
        // line is refused here too.
        if (bodyStart < 0 || footer < bodyStart) {
            return {};
        }
        text = text.mid(bodyStart + 1, footer - bodyStart - 1);
    }
    QByteArray compact;
    compact.reserve(text.size());
    for (const char c : text) {
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t') {
            continue;
        }
        const bool base64 = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '+' || c == '/' || c == '=';
        if (!base64) {
            return {};
        }
        compact.append(c);
    }
    // Aborting on errors refuses bad padding as well; an empty result means failure to the caller,
    // so text of nothing but white space counts as no message.
    const auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

CmsContentInfoPtr ParseDer(const QByteArray& der, bool* trailingBytes) {
    const auto* start = reinterpret_cast<const unsigned char*>(der.constData());
    // d2i moves the cursor past what it parsed and leaves start alone; a cursor short of the end
    // shows bytes after the message.
    const unsigned char* cursor = start;
    CmsContentInfoPtr message(d2i_CMS_ContentInfo(nullptr, &cursor, der.size()));
    *trailingBytes = message && cursor != start + der.size();
    return message;
}

}  // namespace

void RequireSignedMessageStart(QByteArrayView head) {
    // 0x30 is the tag of a DER SEQUENCE. Passing here proves nothing more: the full parse still
    // decides, and an empty head is left to it too.
    if (head.isEmpty() || static_cast<unsigned char>(head.front()) == 0x30) {
        return;
    }
    for (const char c : head) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 || byte > 0x7e) && byte != '\r' && byte != '\n' && byte != '\t') {
            throw CertServiceError(ErrorKind::NotSigned, kNotSigned, QStringLiteral("nem DER nem texto"));
        }
    }
}

CmsContentInfoPtr ParseSignedMessage(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        throw CertServiceError(ErrorKind::Input, kEmpty);
    }
    QByteArray der = bytes;
    bool trailingBytes = false;
    CmsContentInfoPtr message = ParseDer(der, &trailingBytes);
    if (!message) {
        // Taken before the second attempt, so the exception reports why the DER parse failed, not
        // the Base64 one.
        const QString reason = DrainOpenSslErrors();
        der = DecodeBase64Text(bytes);
        message = der.isEmpty() ? nullptr : ParseDer(der, &trailingBytes);
        if (!message) {
            DrainOpenSslErrors();
            // Both forms are searched: the OID shows in bytes when the input was DER, and only in
            // der when it was Base64 text.
            const bool damaged = NamesPkcs7ContentType(bytes) || NamesPkcs7ContentType(der);
            throw CertServiceError(damaged ? ErrorKind::Damaged : ErrorKind::NotSigned, damaged ? kDamaged : kNotSigned, reason);
        }
    }
    if (trailingBytes) {
        throw CertServiceError(ErrorKind::Damaged, kDamaged, QStringLiteral("há bytes depois do fim da mensagem"));
    }
    if (OBJ_obj2nid(CMS_get0_type(message.get())) != NID_pkcs7_signed) {
        throw CertServiceError(ErrorKind::NotSigned, kNotSigned, QStringLiteral("a mensagem CMS não é do tipo SignedData"));
    }
    return message;
}

QByteArray EncodeMessage(CMS_ContentInfo* message) {
    // The first pass only measures. The second writes through out, which OpenSSL moves forward, so
    // der keeps its own start; a length that differs between the passes is a failure.
    const int length = i2d_CMS_ContentInfo(message, nullptr);
    if (length <= 0) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível codificar a mensagem assinada."));
    }
    QByteArray der(length, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    if (i2d_CMS_ContentInfo(message, &out) != length) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível codificar a mensagem assinada."));
    }
    return der;
}

const ASN1_OCTET_STRING* EmbeddedContent(CMS_ContentInfo* message) {
    // Null at either level means no document: the type has no place for one, or the message is
    // detached. An empty string is not null, so an attached message with an empty document still
    // counts as attached. The pointer belongs to the message and ends with it.
    ASN1_OCTET_STRING** content = CMS_get0_content(message);
    return content != nullptr ? *content : nullptr;
}

QByteArray BytesOf(const ASN1_STRING* string) {
    // Null and empty both give empty bytes; a caller that must tell them apart tests the pointer
    // first.
    if (string == nullptr) {
        return {};
    }
    return QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(string)), ASN1_STRING_length(string));
}

}  // namespace certservice
