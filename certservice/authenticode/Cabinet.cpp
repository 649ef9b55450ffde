/*
 * Finds, hashes and places the signature of a cabinet. The methods that read the file start with
 * Parse, which checks the header, the names and the folder entries and returns a Layout whose
 * header already has its signed form, reserved area included. Hashing and signing share that
 * Layout, so an unsigned cabinet gives the same digest before and after its signature is attached.
 * Files and data blocks are not loaded: they go into the result as a range of the source file.
 */
#include "Cabinet.h"

#include "CertServiceError.h"
#include "LittleEndian.h"

#include <algorithm>

namespace certservice::authenticode {

namespace {

// CFHEADER fields.
constexpr qsizetype kCabinetSize = 8;    // cbCabinet
constexpr qsizetype kFilesOffset = 16;   // coffFiles
constexpr qsizetype kFolderCount = 26;   // cFolders
constexpr qsizetype kFlags = 30;
constexpr qsizetype kFixedHeader = 36;
// Equal to kFixedHeader because these sizes exist only when kReservePresent is set; without it the
// names or the folder entries start at 36.
constexpr qsizetype kReserveSizes = 36;  // cbCFHeader, cbCFFolder, cbCFData
constexpr qsizetype kReserve = 40;
constexpr quint16 kPreviousCabinet = 0x0001;
constexpr quint16 kNextCabinet = 0x0002;
constexpr quint16 kReservePresent = 0x0004;

// The signature's reserved area: a marker, the signature's offset and size,
// and 8 zero bytes.
constexpr quint16 kSignatureReserve = 20;
constexpr qsizetype kSignatureOffset = kReserve + 4;
constexpr qsizetype kSignatureSize = kReserve + 8;
constexpr qsizetype kSignedHeader = kReserve + kSignatureReserve;
// The 4 bytes of reserve sizes plus the 20 of the area: 24, which moves the end of the fixed
// header from 36 to 60.
constexpr qsizetype kAddedBytes = 4 + kSignatureReserve;
const QByteArray kReserveMarker = QByteArray::fromHex("00001000");

constexpr qsizetype kFolderEntry = 8;  // coffCabStart, cCFData, typeCompress
// What is read of the header at first besides the folder entries: the
// names of a set's cabinets are shorter than 256 bytes each, as the format
// has them; longer ones make the read grow.
constexpr qsizetype kNamesGuess = 4 * 256;

}  // namespace

// The message needs a %1, which is replaced by the file's name.
void Cabinet::Fail(const QString& message) const {
    throw CertServiceError(ErrorKind::Damaged, message.arg(fileName()));
}

Cabinet::Layout Cabinet::Parse(const ContentString& file) const {
    const QByteArray fixed = ReadAt(file, 0, kFixedHeader);
    if (fixed.size() < kFixedHeader || !fixed.startsWith("MSCF")) {
        throw CertServiceError(ErrorKind::Damaged, NotOfKindMessage());
    }
    const quint32 cabinetSize = Le32(fixed, kCabinetSize);
    const quint16 flags = Le16(fixed, kFlags);
    const quint16 folders = Le16(fixed, kFolderCount);
    // A file longer than its cabinet is accepted here, since the signature lies past cabinetSize.
    if (cabinetSize > static_cast<quint64>(file.Size()) || cabinetSize < kFixedHeader) {
        Fail(QStringLiteral("O arquivo cabinet \"%1\" está truncado."));
    }
    // The cabinet's first bytes, as many as the header takes; grow reads
    // more of them, until the whole cabinet, and says whether it could.
    QByteArray cabinet =
        ReadAt(file, 0, std::min<qint64>(cabinetSize, kSignedHeader + kNamesGuess + qsizetype{folders} * kFolderEntry));
    const auto grow = [&] {
        if (cabinet.size() >= static_cast<qint64>(cabinetSize)) {
            return false;
        }
        // Doubles what is held, up to cabinetSize: with no folders the first 1084 bytes become
        // 2168. Reading again from 0 keeps the positions already found valid.
        cabinet = ReadAt(file, 0, std::min<qint64>(cabinetSize, qint64{2} * cabinet.size()));
        return true;
    };

    Layout layout;
    qsizetype position = kFixedHeader;
    const bool hasReserve = (flags & kReservePresent) != 0;
    if (hasReserve) {
        // Each bounds check comes before the read it guards. The second Le16 covers the two
        // one-byte sizes for folders and data blocks: a folder reserve would make the entries
        // longer than the 8 bytes assumed below.
        if (!Inside(kReserveSizes, 4, cabinet.size()) || Le16(cabinet, kReserveSizes) != kSignatureReserve ||
            Le16(cabinet, kReserveSizes + 2) != 0 || !Inside(kReserve, kSignatureReserve, cabinet.size()) ||
            cabinet.sliced(kReserve, 4) != kReserveMarker) {
            Fail(QStringLiteral("O arquivo cabinet \"%1\" tem uma área reservada que não é a de uma assinatura."));
        }
        layout.signatureOffset = Le32(cabinet, kSignatureOffset);
        layout.signatureSize = Le32(cabinet, kSignatureSize);
        position = kSignedHeader;
    }
    // The names of the previous and next cabinets of a set: two
    // NUL-terminated strings each.
    const int names = ((flags & kPreviousCabinet) ? 2 : 0) + ((flags & kNextCabinet) ? 2 : 0);
    for (int i = 0; i < names; ++i) {
        // After a grow the search starts again at the same string, because position moves on only
        // once its NUL is found.
        qsizetype nul = cabinet.indexOf('\0', position);
        while (nul < 0 && grow()) {
            nul = cabinet.indexOf('\0', position);
        }
        if (nul < 0) {
            Fail(QStringLiteral("O arquivo cabinet \"%1\" está truncado."));
        }
        position = nul + 1;
    }
    const qsizetype foldersEnd = position + qsizetype{folders} * kFolderEntry;
    while (foldersEnd > cabinet.size() && grow()) {
    }
    // Passing this also keeps foldersEnd within cabinetSize, so restLength below cannot be
    // negative.
    if (foldersEnd > cabinet.size() || Le32(cabinet, kFilesOffset) < foldersEnd) {
        Fail(QStringLiteral("O arquivo cabinet \"%1\" está danificado: as pastas passam do início dos arquivos."));
    }

    if (hasReserve) {
        layout.header = cabinet.first(foldersEnd);
    } else {
        // Adds the reserved area: every offset past it moves by 24 bytes.
        QByteArray header = cabinet.first(kFixedHeader);
        PutLe32(header, kCabinetSize, cabinetSize + kAddedBytes);
        PutLe32(header, kFilesOffset, Le32(cabinet, kFilesOffset) + kAddedBytes);
        PutLe16(header, kFlags, flags | kReservePresent);
        // Becomes the size 20 in two bytes, two zero bytes for the other sizes, the marker at 4
        // and 16 zero bytes, among them the signature's offset and size.
        QByteArray reserve(kAddedBytes, '\0');
        PutLe16(reserve, 0, kSignatureReserve);
        reserve.replace(4, 4, kReserveMarker);
        header.append(reserve);
        header.append(cabinet.sliced(kFixedHeader, foldersEnd - kFixedHeader));
        // The folder entries end the header, so they are found by counting back from its end,
        // whatever names precede them. A folder whose data started at 100 now points to 124.
        for (qsizetype entry = header.size() - qsizetype{folders} * kFolderEntry; entry < header.size();
             entry += kFolderEntry) {
            PutLe32(header, entry, Le32(header, entry) + kAddedBytes);
        }
        layout.header = header;
    }
    // Positions in the source file, before any shift. A 1000-byte unsigned cabinet with one folder
    // and no names has foldersEnd 44: the header grows to 68 bytes, the rest is 956, and together
    // they make the 1024 written in the header.
    layout.restOffset = foldersEnd;
    layout.restLength = qint64{cabinetSize} - foldersEnd;
    layout.cabinetSize = cabinetSize;
    return layout;
}

ByteRun Cabinet::HashedBytes(const ContentString& file) const {
    Layout layout = Parse(file);
    // The digest leaves out reserved1, iCabinet, the reserve sizes and the
    // first 16 bytes of the reserved area (where the signature's place is).
    ByteRun bytes;
    const QByteArray& header = layout.header;
    // Keeps bytes 0 to 3, 8 to 33 and everything from 56 on. The signature's offset and size, at
    // 44 and 48, fall in the gap, so filling them in does not change the digest.
    bytes.Append(header.first(4) + header.sliced(8, 26) + header.sliced(kSignedHeader - 4));
    bytes.AppendFile(layout.restOffset, layout.restLength);
    return bytes;
}

QByteArray Cabinet::EmbeddedSignature(const ContentString& file) const {
    const Layout layout = Parse(file);
    if (layout.signatureOffset == 0 && layout.signatureSize == 0) {
        if (layout.cabinetSize != static_cast<quint64>(file.Size())) {
            Fail(QStringLiteral("Há bytes depois do fim do cabinet \"%1\"."));
        }
        return {};
    }
    if (layout.signatureOffset != layout.cabinetSize) {
        Fail(QStringLiteral("A assinatura de \"%1\" não começa no fim do cabinet."));
    }
    if (!Inside(layout.signatureOffset, layout.signatureSize, file.Size())) {
        Fail(QStringLiteral("A assinatura de \"%1\" passa do fim do arquivo."));
    }
    // The sum is made in 64 bits because two 32-bit values could wrap around.
    if (quint64{layout.signatureOffset} + layout.signatureSize != static_cast<quint64>(file.Size())) {
        Fail(QStringLiteral("Há bytes depois da assinatura de \"%1\"."));
    }
    const QByteArray area = ReadAt(file, layout.signatureOffset, layout.signatureSize);
    const qsizetype der = DerElementLength(area);
    if (der == 0) {
        Fail(QStringLiteral("A assinatura de \"%1\" está danificada."));
    }
    const QByteArrayView rest = QByteArrayView(area).sliced(der);
    // Padding to a multiple of 8 adds at most 7 zero bytes: a DER of 1001 bytes is stored as 1008.
    // Anything longer or not zero is refused.
    if (rest.size() > 7 || rest.count('\0') != rest.size()) {
        Fail(QStringLiteral("Há bytes depois da assinatura de \"%1\"."));
    }
    return area.first(der);
}

ByteRun Cabinet::WithSignature(const ContentString& file, const QByteArray& signature) const {
    Layout layout = Parse(file);
    QByteArray padded = signature;
    padded.append(QByteArray(AlignedTo8(signature.size()) - signature.size(), '\0'));
    // The header's size already counts an added reserved area, so it is where the signature starts
    // in the new file. An old signature is dropped, as the rest ends with the cabinet's own bytes.
    PutLe32(layout.header, kSignatureOffset, Le32(layout.header, kCabinetSize));
    // The recorded size includes the padding, which EmbeddedSignature takes off again.
    PutLe32(layout.header, kSignatureSize, static_cast<quint32>(padded.size()));
    ByteRun signedFile;
    signedFile.Append(std::move(layout.header));
    signedFile.AppendFile(layout.restOffset, layout.restLength);
    signedFile.Append(std::move(padded));
    return signedFile;
}

DataObject Cabinet::Data() const {
    return {Oid::kCabinetData, CabinetDataDer()};
}

}  // namespace certservice::authenticode
