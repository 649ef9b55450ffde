#include "FormatTable.h"

#include "CertServiceError.h"
#include "Cabinet.h"
#include "CodeFileReads.h"
#include "Catalog.h"
#include "PeImage.h"
#include "SignableFiles.h"
#include "VbScript.h"

#include <QFileInfo>
#include <QtEndian>

namespace certservice::authenticode {

namespace {

// "MZ", and at the offset the DOS header keeps at 0x3C, "PE\0\0".
bool IsPeImage(const ContentString& file) {
    const QByteArray dos = ReadAt(file, 0, 0x40);
    if (dos.size() < 0x40 || !dos.startsWith("MZ")) {
        return false;
    }
    const quint32 peOffset = qFromLittleEndian<quint32>(dos.constData() + 0x3C);
    return peOffset <= static_cast<quint64>(file.Size()) - 4 &&
           ReadAt(file, peOffset, 4) == QByteArrayView("PE\0\0", 4);
}

bool IsCabinet(const ContentString& file) {
    return ReadAt(file, 0, 4) == "MSCF";
}

// A catalog is a DER SignedData: a SEQUENCE whose first element is the
// signedData content type, 1.2.840.113549.1.7.2.
bool IsCatalog(const ContentString& file) {
    static constexpr char kSignedDataOid[] = "\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02";
    // The tag, the longest length a DER header may have, and the OID.
    const QByteArray start = ReadAt(file, 0, 2 + 0x7F + 11);
    if (start.size() < 16 || static_cast<unsigned char>(start[0]) != 0x30) {
        return false;
    }
    const auto lengthByte = static_cast<unsigned char>(start[1]);
    const qsizetype header = lengthByte < 0x80 ? 2 : 2 + (lengthByte & 0x7F);
    return file.Size() > header + 11 &&
           start.sliced(header, 11) == QByteArrayView(kSignedDataOid, 11);
}

// A script is text: UTF-16LE after its byte-order mark, or bytes without a
// NUL among them. Scripts are read whole (VbScript.h).
bool IsScript(const ContentString& file) {
    const QByteArray& text = file.Bytes();
    return text.startsWith(QByteArrayView("\xFF\xFE", 2)) || !text.contains('\0');
}

template <class Backend>
std::unique_ptr<SignableFormat> Make(const QString& fileName, const QString& name) {
    return std::make_unique<Backend>(fileName, name);
}

QStringList ExtensionsOf(const SignableKind& kind) {
    return QString::fromLatin1(kind.extensions).split(QLatin1Char(' '));
}

// "EXE, DLL, OCX, VBS, CAB ou CAT"
QString KindList() {
    QStringList names = SignableExtensions();
    for (QString& name : names) {
        name = name.toUpper();
    }
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" ou ") + last;
}

}  // namespace

const std::vector<SignableKind>& SignableKinds() {
    static const std::vector<SignableKind> kinds = {
        {"exe dll ocx", u"uma imagem PE", &IsPeImage, &Make<PeImage>},
        {"vbs", u"um script VBScript", &IsScript, &Make<VbScript>},
        {"cab", u"um arquivo cabinet", &IsCabinet, &Make<Cabinet>},
        {"cat", u"um catálogo", &IsCatalog, &Make<Catalog>},
    };
    return kinds;
}

std::unique_ptr<SignableFormat> FormatFor(const QString& fileName, const ContentString& content) {
    const QString extension = QFileInfo(fileName).suffix().toLower();
    for (const SignableKind& kind : SignableKinds()) {
        if (extension.isEmpty() || !ExtensionsOf(kind).contains(extension)) {
            continue;
        }
        std::unique_ptr<SignableFormat> format = kind.create(fileName, QString::fromUtf16(kind.name));
        if (!kind.hasContent(content)) {
            throw CertServiceError(ErrorKind::Input, format->NotOfKindMessage());
        }
        return format;
    }
    throw CertServiceError(ErrorKind::Input,
                           QStringLiteral("O arquivo \"%1\" não é de um tipo que se possa assinar (%2).")
                               .arg(fileName, KindList()));
}

}  // namespace certservice::authenticode

namespace certservice {

QStringList SignableExtensions() {
    QStringList extensions;
    for (const authenticode::SignableKind& kind : authenticode::SignableKinds()) {
        extensions += authenticode::ExtensionsOf(kind);
    }
    return extensions;
}

}  // namespace certservice
