#include "Base64Text.h"

namespace certservice::storeio {

QByteArray Base64Lines(const QByteArray& bytes) {
    constexpr qsizetype kLine = 64;
    const QByteArray text = bytes.toBase64();
    QByteArray lines;
    lines.reserve(text.size() + (text.size() / kLine + 1) * 2);
    for (qsizetype at = 0; at < text.size(); at += kLine) {
        lines.append(text.constData() + at, std::min(kLine, text.size() - at));
        lines.append("\r\n", 2);
    }
    return lines;
}

}  // namespace certservice::storeio
