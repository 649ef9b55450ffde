/*
 * Locates the checksum field, the security directory entry and the certificate table of a PE
 * image, and digests, extracts or replaces its signature around them. Parse checks the headers and
 * yields a Layout, from which the other steps take their offsets without checking them again.
 * Signing goes one of two ways: ContentToSign and then WithSignature, which share the sum kept in
 * hashedChecksum_, or WriteSigned, which copies, digests and sums in a single read. Both ways
 * build the new table and header fields in FieldsFor, so their layout has to change there and in
 * HashedBytes together.
 */
#include "PeImage.h"

#include "CertServiceError.h"
#include "LittleEndian.h"

#include <openssl/obj_mac.h>

#include <algorithm>
#include <utility>

namespace certservice::authenticode {

namespace {

constexpr quint16 kPe32Magic = 0x10B;
constexpr quint16 kPe32PlusMagic = 0x20B;
// Index of the security entry among the 8-byte data directories, so it starts 32 bytes after the
// first one.
constexpr int kSecurityDirectory = 4;
constexpr qsizetype kEntryHeader = 8;  // dwLength, wRevision, wCertificateType
constexpr quint16 kRevision2 = 0x0200;
constexpr quint16 kPkcsSignedData = 0x0002;
// The format's own bounds: the loader takes no more sections, and the
// optional header defines no more data directories.
constexpr quint16 kMostSections = 96;
constexpr quint32 kMostDirectories = 16;
constexpr qsizetype kSectionHeaderSize = 40;
constexpr qsizetype kDosHeaderSize = 0x40;
constexpr qsizetype kFileHeaderSize = 24;  // "PE\0\0" and the COFF header

}  // namespace

// The message needs a %1, which takes the file name.
void PeImage::Fail(const QString& message) const {
    throw CertServiceError(ErrorKind::Damaged, message.arg(fileName()));
}

void PeImage::Damaged(const QString& why) const {
    throw CertServiceError(ErrorKind::Damaged, QStringLiteral("A imagem PE \"%1\" está danificada: %2.").arg(fileName(), why));
}

// Follows the headers in file order, checking each range against the file size before reading it.
// Until the "PE\0\0" mark is seen a failure means that the file is of another kind; after it, that
// the image is damaged.
PeImage::Layout PeImage::Parse(const ContentString& file) const {
    const qint64 size = file.Size();
    const QByteArray dos = ReadAt(file, 0, kDosHeaderSize);
    // The size test also covers the read at 0x3C below, whose four bytes are the last of the 0x40.
    if (dos.size() < kDosHeaderSize || !dos.startsWith("MZ")) {
        throw CertServiceError(ErrorKind::Damaged, NotOfKindMessage());
    }
    const quint32 pe = Le32(dos, 0x3C);
    if (!Inside(pe, kFileHeaderSize, size)) {
        throw CertServiceError(ErrorKind::Damaged, NotOfKindMessage());
    }
    const QByteArray fileHeader = ReadAt(file, pe, kFileHeaderSize);
    if (fileHeader.size() != kFileHeaderSize || !fileHeader.startsWith(QByteArrayView("PE\0\0", 4))) {
        throw CertServiceError(ErrorKind::Damaged, NotOfKindMessage());
    }
    const quint16 optionalSize = Le16(fileHeader, 20);
    // Widened before the addition: a header offset near 4 GiB would wrap in 32 bits.
    const qint64 optional = qint64{pe} + kFileHeaderSize;
    // The magic read below takes two bytes, hence the minimum.
    if (!Inside(optional, optionalSize, size) || optionalSize < 2) {
        Fail(QStringLiteral("A imagem PE \"%1\" está truncada: o cabeçalho opcional passa do fim do arquivo."));
    }
    // Offsets from here on are within the optional header.
    const QByteArray header = ReadAt(file, optional, optionalSize);
    if (header.size() != optionalSize) {
        Fail(QStringLiteral("A imagem PE \"%1\" está truncada: o cabeçalho opcional passa do fim do arquivo."));
    }
    const quint16 magic = Le16(header, 0);
    if (magic != kPe32Magic && magic != kPe32PlusMagic) {
        Fail(QStringLiteral("A imagem PE \"%1\" não tem um cabeçalho opcional de 32 nem de 64 bits."));
    }
    // The 64-bit header widens the four stack and heap sizes from 4 to 8 bytes each, which puts
    // the directory count 16 bytes further on.
    const qsizetype countOffset = magic == kPe32Magic ? 92 : 108;
    const qsizetype directories = countOffset + 4;
    const qsizetype directory = directories + kSecurityDirectory * 8;
    // Must come before the count is read: it ensures that the count's four bytes, and the checksum
    // field at 64, lie within the header.
    if (directories > optionalSize) {
        Fail(QStringLiteral("A imagem PE \"%1\" não tem a entrada da tabela de certificados."));
    }
    const quint32 directoryCount = Le32(header, countOffset);
    if (directoryCount > kMostDirectories) {
        Damaged(QStringLiteral("o cabeçalho opcional diz ter %1 diretórios de dados, e o formato permite no máximo %2")
                    .arg(directoryCount)
                    .arg(kMostDirectories));
    }
    // With 16 directories a 32-bit header needs 96 + 128 = 224 bytes and a 64-bit one 112 + 128 =
    // 240.
    if (directories + qsizetype{8} * directoryCount > optionalSize) {
        Damaged(QStringLiteral("os %1 diretórios de dados não cabem no cabeçalho opcional").arg(directoryCount));
    }
    // Index 4 takes at least five directories. Together with the check above, this keeps both
    // reads of the security entry inside the header.
    if (directoryCount <= kSecurityDirectory) {
        Fail(QStringLiteral("A imagem PE \"%1\" não tem a entrada da tabela de certificados."));
    }
    CheckSections(file, Le16(fileHeader, 6), optional + optionalSize);
    Layout layout;
    layout.fileSize = size;
    // The checksum field is at 64 in both header widths, since the fields that differ before it
    // take the same space in total.
    layout.checksumOffset = optional + 64;
    layout.directoryOffset = optional + directory;
    // Unlike the other directories, this one holds a file offset and not an address in the loaded
    // image.
    layout.tableOffset = Le32(header, directory);
    layout.tableSize = Le32(header, directory + 4);
    // Both zero is an unsigned image; only one zero contradicts itself.
    if ((layout.tableOffset == 0) != (layout.tableSize == 0)) {
        Fail(QStringLiteral("A entrada da tabela de certificados de \"%1\" está danificada: "
                            "a posição e o tamanho não conferem."));
    }
    if (layout.signedImage()) {
        if (!Inside(layout.tableOffset, layout.tableSize, size)) {
            Fail(QStringLiteral("A tabela de certificados de \"%1\" passa do fim do arquivo."));
        }
        // Keeps imageEnd() at or past the end of the security entry, so the last range in
        // HashedBytes and WithSignature never has a negative length.
        if (layout.tableOffset < layout.directoryOffset + 8) {
            Fail(QStringLiteral("A tabela de certificados de \"%1\" começa dentro dos cabeçalhos da imagem."));
        }
        if (quint64{layout.tableOffset} + layout.tableSize != static_cast<quint64>(size)) {
            // Bytes there would be covered by no digest.
            Fail(QStringLiteral("Há bytes depois da tabela de certificados de \"%1\"."));
        }
    }
    return layout;
}

void PeImage::CheckSections(const ContentString& file, quint16 count, qint64 table) const {
    if (count > kMostSections) {
        Damaged(QStringLiteral("o cabeçalho diz ter %1 seções, e o formato permite no máximo %2")
                    .arg(count)
                    .arg(kMostSections));
    }
    // At most 96 * 40 = 3840 bytes after the check above, so a damaged count cannot cause a large
    // read.
    const qint64 tableSize = qint64{kSectionHeaderSize} * count;
    if (!Inside(table, tableSize, file.Size())) {
        Fail(QStringLiteral("A imagem PE \"%1\" está truncada: a tabela de seções passa do fim do arquivo."));
    }
    const QByteArray headers = ReadAt(file, table, tableSize);
    if (headers.size() != tableSize) {
        Fail(QStringLiteral("A imagem PE \"%1\" está truncada: a tabela de seções passa do fim do arquivo."));
    }
    for (quint16 i = 0; i < count; ++i) {
        const qsizetype header = kSectionHeaderSize * i;
        const quint32 rawSize = Le32(headers, header + 16);
        // A section with no raw data, such as uninitialised data, takes nothing from the file, so
        // its offset is not looked at.
        if (rawSize != 0 && !Inside(Le32(headers, header + 20), rawSize, file.Size())) {
            throw CertServiceError(ErrorKind::Damaged, QStringLiteral("A imagem PE \"%1\" está truncada: os dados da seção %2 passam "
                                                  "do fim do arquivo.")
                                       .arg(fileName())
                                       .arg(i + 1));
        }
    }
}

ByteRun PeImage::HashedBytes(const ContentString& file) const {
    return HashedBytes(Parse(file));
}

// Three file ranges leave out the 4-byte checksum field and the 8-byte security entry. With those
// at 216 and 280 in an unsigned file of 1001 bytes, the ranges are 0 to 216, 220 to 280 and 288 to
// 1001, followed by 7 zeros up to 1008.
ByteRun PeImage::HashedBytes(const Layout& layout) const {
    const qint64 end = layout.imageEnd();
    ByteRun bytes;
    bytes.AppendFile(0, layout.checksumOffset);
    bytes.AppendFile(layout.checksumOffset + 4, layout.directoryOffset - layout.checksumOffset - 4);
    bytes.AppendFile(layout.directoryOffset + 8, end - layout.directoryOffset - 8);
    if (!layout.signedImage()) {
        // The table is appended 8-byte aligned; the zeros before it are the
        // image's, and digested.
        bytes.Append(QByteArray(AlignedTo8(end) - end, '\0'));
    }
    return bytes;
}

// Looks only at where the table would start; FieldsFor checks where it ends, once the signature's
// size is known.
void PeImage::CheckSignable(const Layout& layout) const {
    // The table's place is a 32-bit offset: an image that ends past 4 GiB
    // is refused before it is read.
    if (static_cast<quint64>(AlignedTo8(layout.imageEnd())) >= 0xFFFFFFFFu) {
        Fail(QStringLiteral("A imagem PE \"%1\" é grande demais para ser assinada."));
    }
}

EncapsulatedContent PeImage::ContentToSign(const ContentString& file) const {
    const Layout layout = Parse(file);
    CheckSignable(layout);
    PeChecksum checksum;
    const QByteArray digest = DigestOf(file, HashedBytes(layout), NID_sha256, [&](QByteArrayView chunk, qint64 offset) {
        // A negative offset marks bytes that are not the file's, here the zero padding, which
        // would add nothing to the sum.
        if (offset >= 0) {
            checksum.AddAt(static_cast<quint64>(offset), chunk);
        }
    });
    // WithSignature takes this sum without reading the file again, so both calls must be given the
    // same content.
    hashedChecksum_ = checksum;
    return IndirectContent(digest);
}

QByteArray PeImage::SignatureEntry(const ContentString& file, const Layout& layout) const {
    const qint64 end = qint64{layout.tableOffset} + layout.tableSize;
    // Entry by entry, header first: only the signature's own bytes are read
    // whole.
    QByteArray signature;
    bool found = false;
    qint64 position = layout.tableOffset;
    while (position < end) {
        // A header cut off by the end of the table leaves the length at 0, which the next check
        // refuses.
        const QByteArray entry = position + kEntryHeader <= end ? ReadAt(file, position, kEntryHeader) : QByteArray();
        const quint32 length = entry.size() == kEntryHeader ? Le32(entry, 0) : 0;
        // The length counts the entry's own header, so less than 8 is impossible; refusing it also
        // ensures that the loop moves forward.
        if (length < kEntryHeader || length > static_cast<quint64>(end - position)) {
            Fail(QStringLiteral("A tabela de certificados de \"%1\" tem uma entrada cujo tamanho não confere."));
        }
        // The first match wins. The walk still goes on to the end, so that the lengths of later
        // entries are checked too.
        if (!found && Le16(entry, 4) == kRevision2 && Le16(entry, 6) == kPkcsSignedData) {
            signature = ReadAt(file, position + kEntryHeader, length - kEntryHeader);
            found = true;
        }
        // Entries start 8-byte aligned; the last one may end unpadded.
        position = std::min<qint64>(end, AlignedTo8(position + length));
    }
    if (!found) {
        Fail(QStringLiteral("A tabela de certificados de \"%1\" não tem assinatura Authenticode."));
    }
    return signature;
}

QByteArray PeImage::EmbeddedSignature(const ContentString& file) const {
    const Layout layout = Parse(file);
    if (!layout.signedImage()) {
        return {};
    }
    const QByteArray entry = SignatureEntry(file, layout);
    const qsizetype der = DerElementLength(entry);
    if (der == 0) {
        Fail(QStringLiteral("A assinatura de \"%1\" está danificada."));
    }
    // Up to 7 zero bytes pad an entry to 8; anything else after the
    // signature is data that no digest or signature covers.
    const QByteArrayView rest = QByteArrayView(entry).sliced(der);
    // A signature of 1493 bytes in an entry of 1504 leaves 1504 - 8 - 1493 = 3 bytes, which must
    // all be zero.
    if (rest.size() > 7 || rest.count('\0') != rest.size()) {
        Fail(QStringLiteral("A tabela de certificados de \"%1\" tem bytes depois da assinatura."));
    }
    return entry.first(der);
}

// The sum is taken by value: the fields are added to a copy, and the one kept in hashedChecksum_
// stays good for another signature.
PeImage::NewFields PeImage::FieldsFor(const Layout& layout, PeChecksum hashedChecksum,
                                     const QByteArray& signature) const {
    const qint64 end = layout.imageEnd();
    NewFields fields;
    // A table being replaced keeps its place, because HashedBytes adds no padding to a signed
    // image; moving it would put bytes in the file that the digest did not cover.
    fields.tableOffset = layout.signedImage() ? end : AlignedTo8(end);

    // The recorded length includes header and padding: a signature of 1493 bytes gives 8 + 1493 =
    // 1501, rounded up to 1504, with three zeros at the end.
    fields.table = QByteArray(AlignedTo8(kEntryHeader + signature.size()), '\0');
    PutLe32(fields.table, 0, static_cast<quint32>(fields.table.size()));
    PutLe16(fields.table, 4, kRevision2);
    PutLe16(fields.table, 6, kPkcsSignedData);
    fields.table.replace(kEntryHeader, signature.size(), signature);
    // Checked before the offset is narrowed to 32 bits for the directory entry.
    if (static_cast<quint64>(fields.tableOffset) + static_cast<quint64>(fields.table.size()) > 0xFFFFFFFFu) {
        Fail(QStringLiteral("A imagem PE \"%1\" é grande demais para ser assinada."));
    }
    fields.directory = QByteArray(8, '\0');
    PutLe32(fields.directory, 0, static_cast<quint32>(fields.tableOffset));
    PutLe32(fields.directory, 4, static_cast<quint32>(fields.table.size()));

    // The image's bytes but the checksum field and the directory entry are
    // copied as they are; the padding is zeros: their sum is that of the
    // hashed bytes.
    hashedChecksum.AddAt(static_cast<quint64>(layout.directoryOffset), fields.directory);
    hashedChecksum.AddAt(static_cast<quint64>(fields.tableOffset), fields.table);
    fields.checksumField = QByteArray(4, '\0');
    // The length added is that of the finished file, new table included, not that of the file
    // read.
    PutLe32(fields.checksumField, 0,
            hashedChecksum.ValueFor(static_cast<quint64>(fields.tableOffset + fields.table.size())));
    return fields;
}

ByteRun PeImage::WithSignature(const ContentString& file, const QByteArray& signature) const {
    const Layout layout = Parse(file);
    // Without a ContentToSign before it, the sum takes a read of its own over the same bytes.
    if (!hashedChecksum_) {
        PeChecksum checksum;
        ForEachChunk(file, HashedBytes(layout), [&](QByteArrayView chunk, qint64 offset) {
            if (offset >= 0) {
                checksum.AddAt(static_cast<quint64>(offset), chunk);
            }
        });
        hashedChecksum_ = checksum;
    }
    NewFields fields = FieldsFor(layout, *hashedChecksum_, signature);

    const qint64 end = layout.imageEnd();
    ByteRun signedFile;
    // The ranges are those of HashedBytes, with the new fields filling the two gaps.
    signedFile.AppendFile(0, layout.checksumOffset);
    signedFile.Append(std::move(fields.checksumField));
    signedFile.AppendFile(layout.checksumOffset + 4, layout.directoryOffset - layout.checksumOffset - 4);
    signedFile.Append(std::move(fields.directory));
    signedFile.AppendFile(layout.directoryOffset + 8, end - layout.directoryOffset - 8);
    // Empty when an old table is replaced, as the new one then starts at end; Append drops an
    // empty buffer.
    signedFile.Append(QByteArray(fields.tableOffset - end, '\0'));
    signedFile.Append(std::move(fields.table));
    return signedFile;
}

void PeImage::WriteSigned(const ContentString& file, const Signing& sign, const PieceWriter& write,
                          const WrittenBytesPatcher& overwrite) const {
    const Layout layout = Parse(file);
    CheckSignable(layout);
    // The copy is the image as it is, an old table left out (the new one
    // takes its place), then the zeros that align a new table; the digest
    // and the checksum take the same bytes but the checksum field and the
    // security entry, in the order HashedBytes names them.
    const qint64 end = layout.imageEnd();
    ByteRun copied;
    copied.AppendFile(0, end);
    if (!layout.signedImage()) {
        copied.Append(QByteArray(AlignedTo8(end) - end, '\0'));
    }
    // In ascending order, which the loop over them needs: from only moves forward within a chunk.
    const std::pair<qint64, qint64> excluded[] = {{layout.checksumOffset, 4}, {layout.directoryOffset, 8}};
    RunningDigest digest(NID_sha256);
    PeChecksum checksum;
    ForEachChunk(file, copied, [&](QByteArrayView chunk, qint64 offset) {
        write(chunk);
        if (offset < 0) {
            digest.Add(chunk);  // the padding: zeros, which add nothing to the checksum
            return;
        }
        qint64 from = offset;
        const qint64 to = offset + chunk.size();
        const auto take = [&](qint64 stop) {
            if (stop > from) {
                const QByteArrayView hashed = chunk.sliced(from - offset, stop - from);
                digest.Add(hashed);
                checksum.AddAt(static_cast<quint64>(from), hashed);
            }
        };
        // A chunk may start or end inside an excluded field. With the checksum at 216, a chunk
        // from 218 takes nothing before the field, since 216 is behind from, and goes on at 220.
        // One that ends at 218 takes up to 216 and leaves from past its end, so the last take adds
        // nothing.
        for (const auto& [start, length] : excluded) {
            if (start + length <= from || start >= to) {
                continue;
            }
            take(start);
            from = std::max(from, start + length);
        }
        take(to);
    });

    // The signature can only be made here, when the whole image has been digested. By then the
    // image has been written with its old checksum and security entry still in place.
    const NewFields fields = FieldsFor(layout, checksum, sign(IndirectContent(digest.Final())));
    write(fields.table);
    // The image was copied from its first byte without shifts, so offsets in the file read are
    // also offsets in the bytes written.
    overwrite(layout.checksumOffset, fields.checksumField);
    overwrite(layout.directoryOffset, fields.directory);
}

DataObject PeImage::Data() const {
    return {Oid::kPeImageData, PeImageDataDer()};
}

}  // namespace certservice::authenticode
