/*
 * Writes bytes as fixed-width Base64 lines and decodes text only if it holds nothing but Base64
 * and blanks, giving nullopt instead of partial bytes for the rest.
 */
#include "Base64Text.h"

namespace certservice::storeio {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsBase64Text(QByteArrayView text) {
    for (const char c : text) {
        const bool base64 = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '+' || c == '/' || c == '=';
        if (!base64 && !IsBlank(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace

QByteArray Base64Lines(const QByteArray& bytes) {
    constexpr qsizetype kLine = 64;
    const QByteArray text = bytes.toBase64();
    QByteArray lines;
    // Room for two bytes of CR LF per line: 100 bytes encode to 136 characters, so 136 + (136 / 64
    // + 1) * 2 reserves 142, exactly what three lines take.
    lines.reserve(text.size() + (text.size() / kLine + 1) * 2);
    for (qsizetype at = 0; at < text.size(); at += kLine) {
        lines.append(text.constData() + at, std::min(kLine, text.size() - at));
        lines.append("\r\n", 2);
    }
    return lines;
}

std::optional<QByteArray> DecodedPlainBase64(QByteArrayView text) {
    if (!IsBase64Text(text)) {
        return std::nullopt;
    }
    QByteArray compact = text.toByteArray();
    compact.removeIf(IsBlank);
    // The alphabet check lets a misplaced '=' through; the aborting decoder rejects it.
    auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) {
        return std::nullopt;
    }
    return std::move(decoded.decoded);
}

}  // namespace certservice::storeio
