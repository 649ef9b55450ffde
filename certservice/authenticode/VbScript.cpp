/*
 * Locates, reads and writes the signature block of a script, and yields the bytes its digest
 * covers. Parse does the groundwork for all three and reports two offsets in different units:
 * scriptEnd counts UTF-16 code units of the decoded text, keptBytes counts bytes of the file.
 * HashedBytes cuts the text at the first, WithSignature cuts the file at the second, and
 * EmbeddedSignature takes the decoded block. Each of them parses the file anew. A script must give
 * the same digest before and after a block is added, so both ways through Parse leave the line end
 * before the block out of scriptEnd.
 */
#include "VbScript.h"

#include "CertServiceError.h"
#include "LittleEndian.h"

#include <QStringDecoder>

namespace certservice::authenticode {

namespace {

constexpr QLatin1StringView kPrefix("'' SIG '' ");
constexpr QLatin1StringView kBegin("'' SIG '' Begin signature block");
constexpr QLatin1StringView kEnd("'' SIG '' End signature block");
constexpr QLatin1StringView kLineEnd("\r\n");
// A multiple of 4, so each full line holds whole Base64 groups: 44 characters carry 33 bytes.
constexpr qsizetype kBase64PerLine = 44;
constexpr QByteArrayView kUtf8Mark("\xEF\xBB\xBF", 3);
constexpr QByteArrayView kUtf16LeMark("\xFF\xFE", 2);

// The next line of text from position, without its line end (CR LF or LF);
// position moves past it.
QStringView NextLine(QStringView text, qsizetype& position) {
    // Without a newline the rest of the text is the line and position ends at text.size(), which
    // is how Parse knows that nothing follows.
    const qsizetype newline = text.indexOf(u'\n', position);
    const qsizetype end = newline < 0 ? text.size() : newline;
    QStringView line = text.sliced(position, end - position);
    if (line.endsWith(u'\r')) {
        line.chop(1);
    }
    position = newline < 0 ? text.size() : newline + 1;
    return line;
}

// Each UTF-16 code unit as it is, surrogates alone included: nothing of the
// text is lost on the way to the digest.
QByteArray Utf16LeBytes(QStringView text) {
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        qToLittleEndian<quint16>(text[i].unicode(), bytes.data() + 2 * i);
    }
    return bytes;
}

}  // namespace

// The message must hold a %1, which the file name fills.
void VbScript::Fail(const QString& message) const {
    throw CertServiceError(ErrorKind::Damaged, message.arg(fileName()));
}

QString VbScript::Decode(QByteArrayView file, Encoding encoding) const {
    switch (encoding) {
    case Encoding::Bytes:
        // Latin-1 maps each byte to one code unit, so offsets in this text are also byte offsets
        // in the file.
        return QString::fromLatin1(file);
    case Encoding::Utf8: {
        // Strict: text that decodes only with replacement characters would
        // give one digest to files that differ.
        QStringDecoder decoder(QStringConverter::Utf8,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        QString text = decoder.decode(file.sliced(kUtf8Mark.size()));
        if (decoder.hasError()) {
            Fail(QStringLiteral("O script \"%1\" começa com a marca de UTF-8, mas o texto dele não é UTF-8 válido."));
        }
        return text;
    }
    case Encoding::Utf16Le: {
        const QByteArrayView units = file.sliced(kUtf16LeMark.size());
        if (units.size() % 2 != 0) {
            Fail(QStringLiteral("O script UTF-16 \"%1\" está truncado: tem um número ímpar de bytes."));
        }
        QString text(units.size() / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i) {
            text[i] = QChar(Le16(units, 2 * i));
        }
        return text;
    }
    }
    return {};
}

VbScript::Parsed VbScript::Parse(QByteArrayView file) const {
    Parsed parsed;
    parsed.encoding = file.startsWith(kUtf8Mark)      ? Encoding::Utf8
                      : file.startsWith(kUtf16LeMark) ? Encoding::Utf16Le
                                                      : Encoding::Bytes;
    parsed.text = Decode(file, parsed.encoding);
    // A view into parsed.text, which must not be changed while the view is in use.
    const QStringView text = parsed.text;
    // UTF-16 text without its mark ends up here too: read as single bytes, its Latin letters each
    // bring a zero.
    if (text.contains(QChar(u'\0'))) {
        throw CertServiceError(ErrorKind::Damaged, NotOfKindMessage());
    }

    // The last begin line that starts a line.
    qsizetype begin = text.size();
    // Searches backwards, past matches in the middle of a line. The loop goes on only while begin
    // is above 0, so begin - 1 never turns negative, which lastIndexOf would count from the end. A
    // match at 0 stops it and is then refused, having no CR LF before it.
    while ((begin = text.lastIndexOf(kBegin, begin - 1)) > 0 && text[begin - 1] != u'\n') {
    }
    if (begin < 0) {
        // A new block goes on a line of its own; a line end the script ends
        // with is the one before the block, which the digest leaves out.
        const bool endsWithLineEnd = text.endsWith(kLineEnd);
        // "x = 1" gives scriptEnd 5, keptBytes 5 and a line end to add; "x = 1" with CR LF gives
        // scriptEnd 5, keptBytes 7 and none to add. Once signed, both have their block at 7 and
        // scriptEnd at 5 again.
        parsed.scriptEnd = text.size() - (endsWithLineEnd ? kLineEnd.size() : 0);
        parsed.keptBytes = file.size();
        parsed.addsLineEnd = !endsWithLineEnd;
        return parsed;
    }
    if (!text.first(begin).endsWith(kLineEnd)) {
        Fail(QStringLiteral("O bloco de assinatura de \"%1\" está danificado: a linha que o abre não vem depois de "
                            "um fim de linha CR LF."));
    }
    parsed.scriptEnd = begin - kLineEnd.size();
    // The kept part includes the CR LF before the old block, so a new block takes the old one's
    // place and addsLineEnd stays false. Measuring the UTF-8 length by encoding again is exact
    // because Decode accepts only valid UTF-8.
    const QStringView kept = text.first(begin);
    parsed.keptBytes = parsed.encoding == Encoding::Bytes   ? kept.size()
                       : parsed.encoding == Encoding::Utf16Le ? kUtf16LeMark.size() + 2 * kept.size()
                                                              : kUtf8Mark.size() + kept.toUtf8().size();

    qsizetype position = begin;
    // The search matched only the start of the line; this refuses a begin line with more text
    // after it.
    if (NextLine(text, position) != kBegin) {
        Fail(QStringLiteral("O bloco de assinatura de \"%1\" está danificado."));
    }
    QByteArray base64;
    for (;;) {
        if (position >= text.size()) {
            Fail(QStringLiteral("O bloco de assinatura de \"%1\" não tem a linha final."));
        }
        const QStringView line = NextLine(text, position);
        // Must come before the prefix check, since the end line starts with the same prefix and
        // would be taken for Base64.
        if (line == kEnd) {
            break;
        }
        if (!line.startsWith(kPrefix) || line.size() - kPrefix.size() > kBase64PerLine) {
            Fail(QStringLiteral("O bloco de assinatura de \"%1\" está danificado."));
        }
        // A character outside Latin-1 becomes '?', which no Base64 has.
        base64.append(line.sliced(kPrefix.size()).toLatin1());
    }
    // Text after the block would lie outside the digest, so a script could gain lines and still
    // match its signature.
    if (position != text.size()) {
        Fail(QStringLiteral("Há texto depois do bloco de assinatura de \"%1\"."));
    }
    auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) {
        Fail(QStringLiteral("O bloco de assinatura de \"%1\" está danificado."));
    }
    parsed.signature = std::move(decoded.decoded);
    return parsed;
}

ByteRun VbScript::HashedBytes(const ContentString& file) const {
    const Parsed parsed = Parse(file.Bytes());
    // The length is hashed as a 4-byte field and must fit it without being cut.
    if (static_cast<quint64>(parsed.scriptEnd) > 0xFFFFFFFFu) {
        Fail(QStringLiteral("O script \"%1\" é grande demais para ser assinado."));
    }
    QByteArray length(4, '\0');
    // The count is in code units, not bytes: a script of 5 units gives 10 bytes of text and then
    // 05 00 00 00.
    PutLe32(length, 0, static_cast<quint32>(parsed.scriptEnd));
    ByteRun bytes;
    bytes.Append(Utf16LeBytes(QStringView(parsed.text).first(parsed.scriptEnd)));
    bytes.Append(std::move(length));
    return bytes;
}

QByteArray VbScript::EmbeddedSignature(const ContentString& file) const {
    return Parse(file.Bytes()).signature;
}

ByteRun VbScript::WithSignature(const ContentString& file, const QByteArray& signature) const {
    const Parsed parsed = Parse(file.Bytes());
    QString block;
    if (parsed.addsLineEnd) {
        block.append(kLineEnd);
    }
    block.append(kBegin).append(kLineEnd);
    const QString base64 = QString::fromLatin1(signature.toBase64());
    // A signature of 100 bytes is 136 Base64 characters: three lines of 44 and one of 4.
    for (qsizetype i = 0; i < base64.size(); i += kBase64PerLine) {
        block.append(kPrefix).append(QStringView(base64).mid(i, kBase64PerLine)).append(kLineEnd);
    }
    block.append(kEnd).append(kLineEnd);
    ByteRun signedFile;
    // The script's own bytes, mark and all; the block in its encoding.
    signedFile.AppendFile(0, parsed.keptBytes);
    // The block is pure ASCII, so its Latin-1 bytes are also its UTF-8 bytes and serve both other
    // encodings.
    signedFile.Append(parsed.encoding == Encoding::Utf16Le ? Utf16LeBytes(block) : block.toLatin1());
    return signedFile;
}

DataObject VbScript::Data() const {
    return {Oid::kSipInfo, ScriptSipInfoDer()};
}

}  // namespace certservice::authenticode
