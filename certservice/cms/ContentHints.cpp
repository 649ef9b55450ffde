/*
 * Converts between a document description and the DER of a two-field ASN.1 sequence, using
 * OpenSSL's template machinery. The template drives allocation, encoding, parsing and freeing
 * alike, so it must stay in step with the struct. Encoding failures throw, while unreadable input
 * on the way back gives nullopt.
 */
#include "ContentHints.h"

#include "CertServiceError.h"
#include "certificate/Asn1Text.h"

#include <openssl/asn1t.h>
#include <openssl/err.h>
#include <openssl/objects.h>

namespace certservice {

namespace {

struct ContentHints {
    ASN1_UTF8STRING* contentDescription;
    ASN1_OBJECT* contentType;
};

DECLARE_ASN1_ITEM(ContentHints)

ASN1_SEQUENCE(ContentHints) = {
    ASN1_OPT(ContentHints, contentDescription, ASN1_UTF8STRING),
    ASN1_SIMPLE(ContentHints, contentType, ASN1_OBJECT),
} ASN1_SEQUENCE_END(ContentHints)

struct ContentHintsDeleter {
    void operator()(ContentHints* hints) const noexcept {
        ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(hints), ASN1_ITEM_rptr(ContentHints));
    }
};
using ContentHintsPtr = std::unique_ptr<ContentHints, ContentHintsDeleter>;

}  // namespace

QByteArray EncodeContentHints(const QString& description, const ASN1_OBJECT* contentType) {
    const QString failure = QStringLiteral("Não foi possível codificar o nome do documento \"%1\".").arg(description);
    ContentHintsPtr hints(reinterpret_cast<ContentHints*>(ASN1_item_new(ASN1_ITEM_rptr(ContentHints))));
    if (!hints) {
        ThrowOpenSslError(ErrorKind::Internal, failure);
    }
    const QByteArray utf8 = description.toUtf8();
    hints->contentDescription = ASN1_UTF8STRING_new();
    // Duplicated because freeing hints also frees its fields, while the caller keeps its own
    // contentType.
    hints->contentType = OBJ_dup(contentType);
    if (hints->contentDescription == nullptr || hints->contentType == nullptr ||
        ASN1_STRING_set(hints->contentDescription, utf8.constData(), static_cast<int>(utf8.size())) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, failure);
    }
    unsigned char* encoded = nullptr;
    // Given a null output pointer, OpenSSL allocates the buffer, hence the copy and OPENSSL_free
    // below. For "a.txt" and the id-data type, the fields take 7 and 11 bytes, and the 2-byte
    // sequence header makes the length 20.
    const int length =
        ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(hints.get()), &encoded, ASN1_ITEM_rptr(ContentHints));
    if (length <= 0) {
        ThrowOpenSslError(ErrorKind::Internal, failure);
    }
    QByteArray der(reinterpret_cast<const char*>(encoded), length);
    OPENSSL_free(encoded);
    return der;
}

std::optional<QString> ContentHintsDescription(const QByteArray& der) {
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.constData());
    ContentHintsPtr hints(reinterpret_cast<ContentHints*>(
        ASN1_item_d2i(nullptr, &cursor, der.size(), ASN1_ITEM_rptr(ContentHints))));
    if (!hints || hints->contentDescription == nullptr) {
        // A failed parse leaves entries in the thread's OpenSSL error queue, where a later,
        // unrelated failure could be mistaken for this one.
        ERR_clear_error();
        return std::nullopt;
    }
    return TextOf(hints->contentDescription);
}

}  // namespace certservice
