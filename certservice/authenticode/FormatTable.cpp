#include "FormatTable.h"

#include "CertServiceError.h"
#include "Cabinet.h"
#include "Catalog.h"
#include "PeImage.h"
#include "VbScript.h"

#include <QFileInfo>
#include <QtEndian>

namespace certservice::authenticode {

namespace {

// "MZ", and at the offset the DOS header keeps at 0x3C, "PE\0\0".
bool IsPeImage(QByteArrayView file) {
    if (file.size() < 0x40 || !file.startsWith("MZ")) {
        return false;
    }
    const quint32 peOffset = qFromLittleEndian<quint32>(file.data() + 0x3C);
    return peOffset <= static_cast<quint64>(file.size()) - 4 &&
           file.sliced(static_cast<qsizetype>(peOffset), 4) == QByteArrayView("PE\0\0", 4);
}

bool IsCabinet(QByteArrayView file) {
    return file.startsWith("MSCF");
}

// A catalog is a DER SignedData: a SEQUENCE whose first element is the
// signedData content type, 1.2.840.113549.1.7.2.
bool IsCatalog(QByteArrayView file) {
    static constexpr char kSignedDataOid[] = "\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02";
    if (file.size() < 16 || static_cast<unsigned char>(file[0]) != 0x30) {
        return false;
    }
    const auto lengthByte = static_cast<unsigned char>(file[1]);
    const qsizetype header = lengthByte < 0x80 ? 2 : 2 + (lengthByte & 0x7F);
    return file.size() > header + 11 &&
           file.sliced(header, 11) == QByteArrayView(kSignedDataOid, 11);
}

// A script is text: UTF-16LE after its byte-order mark, or bytes without a
// NUL among them.
bool IsScript(QByteArrayView file) {
    return file.startsWith(QByteArrayView("\xFF\xFE", 2)) || !file.contains('\0');
}

}  // namespace

const std::vector<SignableKind>& SignableKinds() {
    static const std::vector<SignableKind> kinds = {
        {"exe dll ocx", u"uma imagem PE", &IsPeImage, &PeImage::Create},
        {"vbs", u"um script VBScript", &IsScript, &VbScript::Create},
        {"cab", u"um arquivo cabinet", &IsCabinet, &Cabinet::Create},
        {"cat", u"um catálogo", &IsCatalog, &Catalog::Create},
    };
    return kinds;
}

std::unique_ptr<SignableFormat> FormatFor(const QString& fileName, QByteArrayView content) {
    const QString extension = QFileInfo(fileName).suffix().toLower();
    for (const SignableKind& kind : SignableKinds()) {
        if (extension.isEmpty() ||
            !QString::fromLatin1(kind.extensions).split(QLatin1Char(' ')).contains(extension)) {
            continue;
        }
        if (!kind.hasContent(content)) {
            throw CertServiceError(ErrorKind::Input, QStringLiteral("O arquivo \"%1\" não é %2.")
                                       .arg(fileName, QString::fromUtf16(kind.name)));
        }
        return kind.create(fileName);
    }
    throw CertServiceError(ErrorKind::Input, QStringLiteral("O arquivo \"%1\" não é de um tipo que se possa assinar "
                                          "(EXE, DLL, OCX, VBS, CAB ou CAT).")
                               .arg(fileName));
}

}  // namespace certservice::authenticode
