#pragma once

// VBScript files (.vbs). The signature is Base64 in comment lines at the end
// of the script, between a begin and an end line; the digest covers the
// script's bytes before that block, as they are on disk.

#include "IndirectDataFormat.h"

#include <memory>

namespace certservice::authenticode {

class VbScript final : public IndirectDataFormat {
public:
    using IndirectDataFormat::IndirectDataFormat;
    static std::unique_ptr<SignableFormat> Create(const QString& fileName);

    QString Name() const override;
    QByteArray EmbeddedSignature(QByteArrayView file) const override;
    ByteRun WithSignature(QByteArrayView file, const QByteArray& signature) const override;

protected:
    ByteRun HashedBytes(QByteArrayView file) const override;
    DataObject Data() const override;

private:
    struct Parsed {
        QByteArrayView script;   // what the digest covers
        bool addsLineEnd = false;  // the script's last line gets its CR LF
        QByteArray signature;    // empty when there is no block
    };
    Parsed Parse(QByteArrayView file) const;
};

}  // namespace certservice::authenticode
