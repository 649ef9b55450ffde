#include "VbScript.h"

#include "CertServiceError.h"

namespace certservice::authenticode {

namespace {

constexpr QByteArrayView kPrefix("'' SIG '' ");
constexpr QByteArrayView kBegin("'' SIG '' Begin signature block");
constexpr QByteArrayView kEnd("'' SIG '' End signature block");
constexpr QByteArrayView kLineEnd("\r\n");
constexpr qsizetype kBase64PerLine = 44;

// The next line of text from position, without its line end (CR LF or LF);
// position moves past it.
QByteArrayView NextLine(QByteArrayView text, qsizetype& position) {
    const qsizetype newline = text.indexOf('\n', position);
    const qsizetype end = newline < 0 ? text.size() : newline;
    QByteArrayView line = text.sliced(position, end - position);
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    position = newline < 0 ? text.size() : newline + 1;
    return line;
}

}  // namespace

std::unique_ptr<SignableFormat> VbScript::Create(const QString& fileName) {
    return std::make_unique<VbScript>(fileName);
}

QString VbScript::Name() const {
    return QStringLiteral("um script VBScript");
}

VbScript::Parsed VbScript::Parse(QByteArrayView file) const {
    if (file.contains('\0')) {
        throw CertServiceError(ErrorKind::Input, QStringLiteral("O arquivo \"%1\" não é um script VBScript.").arg(fileName()));
    }
    // The last begin line that starts a line.
    qsizetype begin = file.size();
    while ((begin = file.lastIndexOf(kBegin, begin - 1)) > 0 && file[begin - 1] != '\n') {
    }
    Parsed parsed;
    if (begin < 0) {
        parsed.script = file;
        parsed.addsLineEnd = !file.isEmpty() && !file.endsWith('\n');
        return parsed;
    }
    parsed.script = file.first(begin);
    qsizetype position = begin;
    if (NextLine(file, position) != kBegin) {
        throw CertServiceError(ErrorKind::Damaged,
            QStringLiteral("O bloco de assinatura de \"%1\" está danificado.").arg(fileName()));
    }
    QByteArray base64;
    for (;;) {
        if (position >= file.size()) {
            throw CertServiceError(ErrorKind::Damaged,
                QStringLiteral("O bloco de assinatura de \"%1\" não tem a linha final.").arg(fileName()));
        }
        const QByteArrayView line = NextLine(file, position);
        if (line == kEnd) {
            break;
        }
        if (!line.startsWith(kPrefix) || line.size() - kPrefix.size() > kBase64PerLine) {
            throw CertServiceError(ErrorKind::Damaged,
                QStringLiteral("O bloco de assinatura de \"%1\" está danificado.").arg(fileName()));
        }
        base64.append(line.sliced(kPrefix.size()));
    }
    if (position != file.size()) {
        throw CertServiceError(ErrorKind::Damaged,
            QStringLiteral("Há texto depois do bloco de assinatura de \"%1\".").arg(fileName()));
    }
    auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) {
        throw CertServiceError(ErrorKind::Damaged,
            QStringLiteral("O bloco de assinatura de \"%1\" está danificado.").arg(fileName()));
    }
    parsed.signature = std::move(decoded.decoded);
    return parsed;
}

ByteRun VbScript::HashedBytes(QByteArrayView file) const {
    const Parsed parsed = Parse(file);
    ByteRun bytes;
    bytes.Append(parsed.script);
    if (parsed.addsLineEnd) {
        bytes.Append(kLineEnd);
    }
    return bytes;
}

QByteArray VbScript::EmbeddedSignature(QByteArrayView file) const {
    return Parse(file).signature;
}

ByteRun VbScript::WithSignature(QByteArrayView file, const QByteArray& signature) const {
    const Parsed parsed = Parse(file);
    QByteArray block;
    if (parsed.addsLineEnd) {
        block.append(kLineEnd);
    }
    block.append(kBegin).append(kLineEnd);
    const QByteArray base64 = signature.toBase64();
    for (qsizetype i = 0; i < base64.size(); i += kBase64PerLine) {
        block.append(kPrefix).append(base64.mid(i, kBase64PerLine)).append(kLineEnd);
    }
    block.append(kEnd).append(kLineEnd);
    ByteRun signedFile;
    signedFile.Append(parsed.script);
    signedFile.AppendOwned(std::move(block));
    return signedFile;
}

DataObject VbScript::Data() const {
    return {Oid::kSipInfo, ScriptSipInfoDer()};
}

}  // namespace certservice::authenticode
