#pragma once

// One kind of file that carries its own code signature (PE image, cabinet,
// catalog, script). A backend knows three things about its kind: which bytes
// the signature's digest covers, where the embedded signature is, and how to
// write a new one in its place. Everything else (the digest, the PKCS#7, the
// chain) is the same for every kind and lives beside the backends.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace certservice::authenticode {

// A run of bytes of the file, by offset and length.
struct ByteRange {
    qsizetype offset = 0;
    qsizetype length = 0;
};

class SignableFormat {
public:
    virtual ~SignableFormat() = default;

    // The kind's name in messages: "imagem PE", "arquivo cabinet", ...
    virtual QString Name() const = 0;

    // The ranges of file that the digest covers, in order. Throws
    // CertServiceError when the file is not well formed for its kind.
    virtual std::vector<ByteRange> HashedRanges(QByteArrayView file) const = 0;

    // The embedded signature (DER PKCS#7 SignedData); empty when the file
    // has none. Throws when the signature area does not add up.
    virtual QByteArray EmbeddedSignature(QByteArrayView file) const = 0;

    // The whole file with signature in place of any signature it had, header
    // fields and checksums updated.
    virtual QByteArray WithSignature(QByteArrayView file, const QByteArray& signature) const = 0;
};

}  // namespace certservice::authenticode
