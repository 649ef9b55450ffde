#pragma once

// PE images (.exe, .dll, .ocx), 32 and 64 bit. The signature is a
// WIN_CERTIFICATE entry of the certificate table that the security data
// directory points to, at the end of the file; the image digest covers the
// whole file except the checksum field, that directory entry and the table.

#include "IndirectDataFormat.h"
#include "PeChecksum.h"

#include <optional>

namespace certservice::authenticode {

class PeImage final : public IndirectDataFormat, public SignedInOneRead {
public:
    using IndirectDataFormat::IndirectDataFormat;

    // The image's bytes up to its old table (or its end) are copied as they
    // are read; the checksum field and the security entry are patched once
    // the signature is made, the new table written after the image.
    void WriteSigned(const ContentString& file, const Signing& sign, const PieceWriter& write,
                     const WrittenBytesPatcher& overwrite) const override;

    // Sums the checksum of the hashed bytes in the digest's own read, for a
    // WithSignature after it, which then needs no read of its own.
    EncapsulatedContent ContentToSign(const ContentString& file) const override;
    QByteArray EmbeddedSignature(const ContentString& file) const override;
    ByteRun WithSignature(const ContentString& file, const QByteArray& signature) const override;

    // Where the fields signing touches are. Throws when the headers do not
    // add up.
    struct Layout {
        qint64 checksumOffset = 0;
        qint64 directoryOffset = 0;  // the security entry: offset, size
        quint32 tableOffset = 0;
        quint32 tableSize = 0;
        qint64 fileSize = 0;
        bool signedImage() const { return tableSize != 0; }
        // Where the image's own bytes end: at the table, or at the file's end.
        qint64 imageEnd() const { return signedImage() ? qint64{tableOffset} : fileSize; }
    };
    Layout Parse(const ContentString& file) const;

protected:
    ByteRun HashedBytes(const ContentString& file) const override;
    DataObject Data() const override;

private:
    ByteRun HashedBytes(const Layout& layout) const;
    // Throws when the image is too large to be signed: the table's place
    // is a 32-bit offset.
    void CheckSignable(const Layout& layout) const;
    // What signing writes: the table (signature entry, padded to 8) at
    // tableOffset, the security entry pointing to it, and the checksum field
    // of the whole signed file, from the checksum of the hashed bytes.
    struct NewFields {
        qint64 tableOffset = 0;
        QByteArray table;
        QByteArray directory;
        QByteArray checksumField;
    };
    NewFields FieldsFor(const Layout& layout, PeChecksum hashedChecksum, const QByteArray& signature) const;
    // The first signature entry of the table, after every entry was checked.
    QByteArray SignatureEntry(const ContentString& file, const Layout& layout) const;
    // Throws unless the section table and the raw data of every section lie
    // inside the file.
    void CheckSections(const ContentString& file, quint16 count, qint64 table) const;
    [[noreturn]] void Fail(const QString& message) const;
    // "A imagem PE ... está danificada: " and why.
    [[noreturn]] void Damaged(const QString& why) const;

    // The checksum of the hashed bytes, from ContentToSign.
    mutable std::optional<PeChecksum> hashedChecksum_;
};

}  // namespace certservice::authenticode
