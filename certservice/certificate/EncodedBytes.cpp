/*
 * Gives a byte value in the encoding the caller picked.
 */
#include "EncodedBytes.h"

namespace certservice {

TDinByteArray InEncoding(const QByteArray& bytes, int encoding) {
    if (encoding == Encoding::Binary) {
        return bytes;
    }
    if (encoding != Encoding::Base64) {
        throw CertServiceError(ErrorKind::UnsupportedChoice, QStringLiteral("Codificação inválida: %1.").arg(encoding));
    }
    constexpr qsizetype kLineLength = 64;
    const QByteArray text = bytes.toBase64();
    QByteArray lines;
    // Two bytes per line hold CR LF: 100 characters reserve 100 + 2 * 2 = 104. Exactly 64 reserve
    // one line too many, which costs nothing.
    lines.reserve(text.size() + (text.size() / kLineLength + 1) * 2);
    for (qsizetype start = 0; start < text.size(); start += kLineLength) {
        lines.append(text.mid(start, kLineLength)).append("\r\n");
    }
    return lines;
}

}  // namespace certservice
