#pragma once

// VBScript files (.vbs). The signature is Base64 in comment lines at the end
// of the script, between a begin and an end line, on lines of their own
// after a CR LF and in the script's own encoding. The digest is the Windows
// Script Host's: the script's text before that CR LF, decoded by its
// byte-order mark (UTF-8 or UTF-16LE; without one each byte is a character),
// as UTF-16LE, followed by its length in UTF-16 code units as a 4-byte
// little-endian integer.
//
// A script is read whole: it is decoded as text, and the block is found
// from its end. Scripts are small.

#include "IndirectDataFormat.h"

namespace certservice::authenticode {

class VbScript final : public IndirectDataFormat {
public:
    using IndirectDataFormat::IndirectDataFormat;

    QByteArray EmbeddedSignature(const ContentString& file) const override;
    ByteRun WithSignature(const ContentString& file, const QByteArray& signature) const override;

protected:
    ByteRun HashedBytes(const ContentString& file) const override;
    DataObject Data() const override;

private:
    enum class Encoding { Bytes, Utf8, Utf16Le };
    struct Parsed {
        Encoding encoding = Encoding::Bytes;
        QString text;              // the whole file after its byte-order mark
        qsizetype scriptEnd = 0;   // the digest covers text before this
        qsizetype keptBytes = 0;   // the file's bytes a new block goes after
        bool addsLineEnd = false;  // the block needs a CR LF before it
        QByteArray signature;      // empty when there is no block
    };
    Parsed Parse(QByteArrayView file) const;
    // The text of file after its byte-order mark; throws when it is not
    // what the mark says.
    QString Decode(QByteArrayView file, Encoding encoding) const;
    [[noreturn]] void Fail(const QString& message) const;
};

}  // namespace certservice::authenticode
