#include "cms/MessageText.h"

#include "OpenSslPtr.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>

namespace certservice::cms {

namespace {

const QString kNotBase64 = QStringLiteral("O arquivo não é uma mensagem criptografada: o texto não é Base64.");

// The Base64 between PEM armour lines, or the whole text when it has none.
QByteArrayView Unarmoured(QByteArrayView text) {
    const qsizetype begin = text.indexOf("-----BEGIN ");
    if (begin < 0) {
        return text;
    }
    const qsizetype bodyStart = text.indexOf('\n', begin);
    const qsizetype end = text.indexOf("-----END ", begin);
    if (bodyStart < 0 || end < bodyStart) {
        return {};
    }
    return text.sliced(bodyStart + 1, end - bodyStart - 1);
}

}  // namespace

QByteArray DecodeMessage(ContentString message) {
    // The one reference kept here, let go once decoded (the parameter itself
    // may live on until the caller's expression ends).
    QByteArray bytes = message.Bytes();
    message = ContentString();
    if (bytes.isEmpty()) {
        throw CertServiceError(ErrorKind::Input, QStringLiteral("A mensagem criptografada está vazia."));
    }
    // DER starts with a SEQUENCE tag, which is no Base64 character.
    if (static_cast<unsigned char>(bytes.front()) == 0x30) {
        return bytes;
    }
    const QByteArrayView text = Unarmoured(bytes);
    if (text.isEmpty()) {
        throw CertServiceError(ErrorKind::Input, kNotBase64);
    }
    const EvpEncodeCtxPtr context(EVP_ENCODE_CTX_new());
    if (!context) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível ler a mensagem criptografada."));
    }
    EVP_DecodeInit(context.get());
    QByteArray der(text.size() / 4 * 3 + 3, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    qsizetype written = 0;
    // EVP_DecodeUpdate skips line breaks and blanks and refuses anything
    // else that is not Base64; it takes an int length, so large texts go in
    // pieces.
    constexpr qsizetype kPiece = qsizetype{1} << 28;
    for (qsizetype start = 0; start < text.size(); start += kPiece) {
        const int length = static_cast<int>(std::min(kPiece, text.size() - start));
        int produced = 0;
        if (EVP_DecodeUpdate(context.get(), out + written, &produced,
                             reinterpret_cast<const unsigned char*>(text.data() + start), length) < 0) {
            DrainOpenSslErrors();
            throw CertServiceError(ErrorKind::Input, kNotBase64);
        }
        written += produced;
    }
    int produced = 0;
    if (EVP_DecodeFinal(context.get(), out + written, &produced) < 0) {
        // Valid characters that stop mid-group: a text cut short.
        throw CertServiceError(ErrorKind::Damaged, QStringLiteral("A mensagem criptografada está danificada ou incompleta."),
                               DrainOpenSslErrors());
    }
    written += produced;
    if (written == 0) {
        throw CertServiceError(ErrorKind::Input, kNotBase64);
    }
    bytes = QByteArray();
    der.truncate(written);
    return der;
}

}  // namespace certservice::cms
