#pragma once

// Cabinet files (.cab). The signature goes after the cabinet's own bytes and
// is found through the header's reserved area (20 bytes: a marker, the
// signature's offset and size); a cabinet without that area gets it, which
// moves every offset of the cabinet by 24 bytes.

#include "IndirectDataFormat.h"

namespace certservice::authenticode {

class Cabinet final : public IndirectDataFormat {
public:
    using IndirectDataFormat::IndirectDataFormat;

    QByteArray EmbeddedSignature(const ContentString& file) const override;
    ByteRun WithSignature(const ContentString& file, const QByteArray& signature) const override;

protected:
    ByteRun HashedBytes(const ContentString& file) const override;
    DataObject Data() const override;

private:
    // The cabinet as it is signed: its header up to the end of the folder
    // entries, rewritten with the signature's reserved area, and the rest of
    // its own bytes (files and data blocks), unchanged.
    struct Layout {
        QByteArray header;
        qint64 restOffset = 0;  // the rest is the file from here
        qint64 restLength = 0;
        quint32 cabinetSize = 0;  // the cabinet's own bytes, as the file has them
        // Where the old signature is, if there is one.
        quint32 signatureOffset = 0;
        quint32 signatureSize = 0;
    };
    Layout Parse(const ContentString& file) const;
    [[noreturn]] void Fail(const QString& message) const;
};

}  // namespace certservice::authenticode
