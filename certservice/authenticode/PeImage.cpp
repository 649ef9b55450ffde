#include "PeImage.h"

#include "CertServiceError.h"
#include "LittleEndian.h"
#include "PeChecksum.h"

#include <algorithm>

namespace certservice::authenticode {

namespace {

constexpr quint16 kPe32Magic = 0x10B;
constexpr quint16 kPe32PlusMagic = 0x20B;
constexpr int kSecurityDirectory = 4;
constexpr qsizetype kEntryHeader = 8;  // dwLength, wRevision, wCertificateType
constexpr quint16 kRevision2 = 0x0200;
constexpr quint16 kPkcsSignedData = 0x0002;
// The format's own bounds: the loader takes no more sections, and the
// optional header defines no more data directories.
constexpr quint16 kMostSections = 96;
constexpr quint32 kMostDirectories = 16;
constexpr qsizetype kSectionHeaderSize = 40;

}  // namespace

void PeImage::Fail(const QString& message) const {
    throw CertServiceError(ErrorKind::Damaged, message.arg(fileName()));
}

void PeImage::Damaged(const QString& why) const {
    throw CertServiceError(ErrorKind::Damaged, QStringLiteral("A imagem PE \"%1\" está danificada: %2.").arg(fileName(), why));
}

PeImage::Layout PeImage::Parse(QByteArrayView file) const {
    if (file.size() < 0x40 || !file.startsWith("MZ")) {
        throw CertServiceError(ErrorKind::Damaged, NotOfKindMessage());
    }
    const quint32 pe = Le32(file, 0x3C);
    if (!Inside(pe, 24, file.size()) || file.sliced(pe, 4) != QByteArrayView("PE\0\0", 4)) {
        throw CertServiceError(ErrorKind::Damaged, NotOfKindMessage());
    }
    const quint16 optionalSize = Le16(file, pe + 20);
    const qsizetype optional = pe + 24;
    if (!Inside(optional, optionalSize, file.size()) || optionalSize < 2) {
        Fail(QStringLiteral("A imagem PE \"%1\" está truncada: o cabeçalho opcional passa do fim do arquivo."));
    }
    const quint16 magic = Le16(file, optional);
    if (magic != kPe32Magic && magic != kPe32PlusMagic) {
        Fail(QStringLiteral("A imagem PE \"%1\" não tem um cabeçalho opcional de 32 nem de 64 bits."));
    }
    const qsizetype optionalEnd = optional + optionalSize;
    const qsizetype countOffset = optional + (magic == kPe32Magic ? 92 : 108);
    const qsizetype directories = countOffset + 4;
    const qsizetype directory = directories + kSecurityDirectory * 8;
    if (directories > optionalEnd) {
        Fail(QStringLiteral("A imagem PE \"%1\" não tem a entrada da tabela de certificados."));
    }
    const quint32 directoryCount = Le32(file, countOffset);
    if (directoryCount > kMostDirectories) {
        Damaged(QStringLiteral("o cabeçalho opcional diz ter %1 diretórios de dados, e o formato permite no máximo %2")
                    .arg(directoryCount)
                    .arg(kMostDirectories));
    }
    if (directories + qsizetype{8} * directoryCount > optionalEnd) {
        Damaged(QStringLiteral("os %1 diretórios de dados não cabem no cabeçalho opcional").arg(directoryCount));
    }
    if (directoryCount <= kSecurityDirectory) {
        Fail(QStringLiteral("A imagem PE \"%1\" não tem a entrada da tabela de certificados."));
    }
    CheckSections(file, Le16(file, pe + 6), optionalEnd);
    Layout layout;
    layout.checksumOffset = optional + 64;
    layout.directoryOffset = directory;
    layout.tableOffset = Le32(file, directory);
    layout.tableSize = Le32(file, directory + 4);
    if ((layout.tableOffset == 0) != (layout.tableSize == 0)) {
        Fail(QStringLiteral("A entrada da tabela de certificados de \"%1\" está danificada: "
                            "a posição e o tamanho não conferem."));
    }
    if (layout.signedImage()) {
        if (!Inside(layout.tableOffset, layout.tableSize, file.size())) {
            Fail(QStringLiteral("A tabela de certificados de \"%1\" passa do fim do arquivo."));
        }
        if (layout.tableOffset < directory + 8) {
            Fail(QStringLiteral("A tabela de certificados de \"%1\" começa dentro dos cabeçalhos da imagem."));
        }
        if (quint64{layout.tableOffset} + layout.tableSize != static_cast<quint64>(file.size())) {
            // Bytes there would be covered by no digest.
            Fail(QStringLiteral("Há bytes depois da tabela de certificados de \"%1\"."));
        }
    }
    return layout;
}

void PeImage::CheckSections(QByteArrayView file, quint16 count, qsizetype table) const {
    if (count > kMostSections) {
        Damaged(QStringLiteral("o cabeçalho diz ter %1 seções, e o formato permite no máximo %2")
                    .arg(count)
                    .arg(kMostSections));
    }
    if (!Inside(table, qsizetype{kSectionHeaderSize} * count, file.size())) {
        Fail(QStringLiteral("A imagem PE \"%1\" está truncada: a tabela de seções passa do fim do arquivo."));
    }
    for (quint16 i = 0; i < count; ++i) {
        const qsizetype header = table + kSectionHeaderSize * i;
        const quint32 rawSize = Le32(file, header + 16);
        if (rawSize != 0 && !Inside(Le32(file, header + 20), rawSize, file.size())) {
            throw CertServiceError(ErrorKind::Damaged, QStringLiteral("A imagem PE \"%1\" está truncada: os dados da seção %2 passam "
                                                  "do fim do arquivo.")
                                       .arg(fileName())
                                       .arg(i + 1));
        }
    }
}

ByteRun PeImage::HashedBytes(QByteArrayView file) const {
    const Layout layout = Parse(file);
    const qsizetype end = layout.signedImage() ? qsizetype{layout.tableOffset} : file.size();
    ByteRun bytes;
    bytes.Append(file.first(layout.checksumOffset));
    bytes.Append(file.sliced(layout.checksumOffset + 4, layout.directoryOffset - layout.checksumOffset - 4));
    bytes.Append(file.sliced(layout.directoryOffset + 8, end - layout.directoryOffset - 8));
    if (!layout.signedImage()) {
        // The table is appended 8-byte aligned; the zeros before it are the
        // image's, and digested.
        bytes.AppendOwned(QByteArray(AlignedTo8(end) - end, '\0'));
    }
    return bytes;
}

QByteArrayView PeImage::SignatureEntry(QByteArrayView file, const Layout& layout) const {
    const qsizetype end = qsizetype{layout.tableOffset} + layout.tableSize;
    QByteArrayView signature;
    qsizetype position = layout.tableOffset;
    while (position < end) {
        const quint32 length = position + kEntryHeader <= end ? Le32(file, position) : 0;
        if (length < kEntryHeader || length > static_cast<quint64>(end - position)) {
            Fail(QStringLiteral("A tabela de certificados de \"%1\" tem uma entrada cujo tamanho não confere."));
        }
        if (signature.isNull() && Le16(file, position + 4) == kRevision2 &&
            Le16(file, position + 6) == kPkcsSignedData) {
            signature = file.sliced(position + kEntryHeader, length - kEntryHeader);
        }
        // Entries start 8-byte aligned; the last one may end unpadded.
        position = std::min<qsizetype>(end, AlignedTo8(position + length));
    }
    if (signature.isNull()) {
        Fail(QStringLiteral("A tabela de certificados de \"%1\" não tem assinatura Authenticode."));
    }
    return signature;
}

QByteArray PeImage::EmbeddedSignature(QByteArrayView file) const {
    const Layout layout = Parse(file);
    if (!layout.signedImage()) {
        return {};
    }
    const QByteArrayView entry = SignatureEntry(file, layout);
    const qsizetype der = DerElementLength(entry);
    if (der == 0) {
        Fail(QStringLiteral("A assinatura de \"%1\" está danificada."));
    }
    // Up to 7 zero bytes pad an entry to 8; anything else after the
    // signature is data that no digest or signature covers.
    const QByteArrayView rest = entry.sliced(der);
    if (rest.size() > 7 || rest.count('\0') != rest.size()) {
        Fail(QStringLiteral("A tabela de certificados de \"%1\" tem bytes depois da assinatura."));
    }
    return entry.first(der).toByteArray();
}

ByteRun PeImage::WithSignature(QByteArrayView file, const QByteArray& signature) const {
    const Layout layout = Parse(file);
    const qsizetype end = layout.signedImage() ? qsizetype{layout.tableOffset} : file.size();
    const qsizetype tableOffset = layout.signedImage() ? end : AlignedTo8(end);

    QByteArray table(AlignedTo8(kEntryHeader + signature.size()), '\0');
    PutLe32(table, 0, static_cast<quint32>(table.size()));
    PutLe16(table, 4, kRevision2);
    PutLe16(table, 6, kPkcsSignedData);
    table.replace(kEntryHeader, signature.size(), signature);
    if (static_cast<quint64>(tableOffset) + static_cast<quint64>(table.size()) > 0xFFFFFFFFu) {
        Fail(QStringLiteral("A imagem PE \"%1\" é grande demais para ser assinada."));
    }

    QByteArray headers = file.first(layout.directoryOffset + 8).toByteArray();
    PutLe32(headers, layout.checksumOffset, 0);
    PutLe32(headers, layout.directoryOffset, static_cast<quint32>(tableOffset));
    PutLe32(headers, layout.directoryOffset + 4, static_cast<quint32>(table.size()));
    const QByteArrayView body = file.sliced(headers.size(), end - headers.size());
    const QByteArray padding(tableOffset - end, '\0');

    PeChecksum checksum;
    for (QByteArrayView part : {QByteArrayView(headers), body, QByteArrayView(padding), QByteArrayView(table)}) {
        checksum.Add(part);
    }
    PutLe32(headers, layout.checksumOffset, checksum.Value());

    ByteRun signedFile;
    signedFile.AppendOwned(std::move(headers));
    signedFile.Append(body);
    signedFile.AppendOwned(padding);
    signedFile.AppendOwned(std::move(table));
    return signedFile;
}

DataObject PeImage::Data() const {
    return {Oid::kPeImageData, PeImageDataDer()};
}

}  // namespace certservice::authenticode
