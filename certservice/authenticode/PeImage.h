#pragma once

// PE images (.exe, .dll, .ocx), 32 and 64 bit. The signature is a
// WIN_CERTIFICATE entry of the certificate table that the security data
// directory points to, at the end of the file; the image digest covers the
// whole file except the checksum field, that directory entry and the table.

#include "IndirectDataFormat.h"

namespace certservice::authenticode {

class PeImage final : public IndirectDataFormat {
public:
    using IndirectDataFormat::IndirectDataFormat;

    QByteArray EmbeddedSignature(QByteArrayView file) const override;
    ByteRun WithSignature(QByteArrayView file, const QByteArray& signature) const override;

    // Where the fields signing touches are. Throws when the headers do not
    // add up.
    struct Layout {
        qsizetype checksumOffset = 0;
        qsizetype directoryOffset = 0;  // the security entry: offset, size
        quint32 tableOffset = 0;
        quint32 tableSize = 0;
        bool signedImage() const { return tableSize != 0; }
    };
    Layout Parse(QByteArrayView file) const;

protected:
    ByteRun HashedBytes(QByteArrayView file) const override;
    DataObject Data() const override;

private:
    // The first signature entry of the table, after every entry was checked.
    QByteArrayView SignatureEntry(QByteArrayView file, const Layout& layout) const;
    // Throws unless the section table and the raw data of every section lie
    // inside the file.
    void CheckSections(QByteArrayView file, quint16 count, qsizetype table) const;
    [[noreturn]] void Fail(const QString& message) const;
    // "A imagem PE ... está danificada: " and why.
    [[noreturn]] void Damaged(const QString& why) const;
};

}  // namespace certservice::authenticode
