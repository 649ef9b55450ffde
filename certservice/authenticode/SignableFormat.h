#pragma once

// One kind of file that carries its own code signature (PE image, cabinet,
// catalog, script). A backend knows what its signature signs, where the
// embedded signature is, and how to write a new one in its place. The PKCS#7,
// the digest and the chain are the same for every kind and live beside the
// backends.
//
// The file is a content read in chunks from the open file (ContentString):
// headers are read by offset, and the bytes a digest covers or a signed file
// copies are named as ranges of the file, read through once by whoever
// consumes them (CodeFileReads.h), so a file of any size is signed at
// constant memory.

#include "ContentString.h"
#include "WholeFileWriter.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace certservice::authenticode {

// The content a signature signs: its type (dotted OID) and its DER, tag and
// length included.
struct EncapsulatedContent {
    QByteArray type;
    QByteArray der;
};

// Bytes in order: ranges of the file being signed, and small buffers of
// their own between them (rewritten header fields, the new signature).
class ByteRun {
public:
    struct Piece {
        QByteArray bytes;       // the piece's own bytes, when fileOffset < 0
        qint64 fileOffset = -1;  // else length bytes of the file from here
        qint64 length = 0;
    };

    void Append(QByteArray bytes) {
        if (!bytes.isEmpty()) {
            size_ += bytes.size();
            pieces_.push_back({std::move(bytes), -1, 0});
        }
    }
    // The file's ranges come in the order of the file, none before the end
    // of the one appended last.
    void AppendFile(qint64 offset, qint64 length) {
        if (length > 0) {
            size_ += length;
            pieces_.push_back({QByteArray(), offset, length});
        }
    }
    const std::vector<Piece>& Pieces() const noexcept { return pieces_; }
    qint64 Size() const noexcept { return size_; }

private:
    std::vector<Piece> pieces_;
    qint64 size_ = 0;
};

// A kind whose signed file is its own bytes in order, a few header fields
// rewritten in place, and the signature after them: it is signed in one read
// of the file, copied to the writer as its digest is computed.
class SignedInOneRead {
public:
    // Makes the signature of the content to sign, once the read is done.
    using Signing = std::function<QByteArray(const EncapsulatedContent& content)>;
    virtual ~SignedInOneRead() = default;

    // Writes the signed file: the file as it is read, then the signature
    // that sign makes, then the rewritten header fields over their old
    // bytes. The same bytes as WithSignature gives for that signature.
    virtual void WriteSigned(const ContentString& file, const Signing& sign, const PieceWriter& write,
                             const WrittenBytesPatcher& overwrite) const = 0;
};

class SignableFormat {
public:
    // A backend for the file fileName, of the kind the format table names
    // name; its messages name both. One backend serves one file.
    SignableFormat(QString fileName, QString name) : fileName_(std::move(fileName)), name_(std::move(name)) {}
    virtual ~SignableFormat() = default;

    // The kind's name in messages, from the format table: "uma imagem PE",
    // "um arquivo cabinet", ...
    const QString& Name() const noexcept { return name_; }

    // "O arquivo "X" não é uma imagem PE.": the file is not of this kind at
    // all, as the table tells it from the first bytes and the backend from
    // the whole.
    QString NotOfKindMessage() const {
        return QStringLiteral("O arquivo \"%1\" não é %2.").arg(fileName_, name_);
    }

    // What a new signature of file signs. Throws CertServiceError naming the
    // file when it is not well formed for its kind.
    virtual EncapsulatedContent ContentToSign(const ContentString& file) const = 0;

    // Throws unless the content a signature carries is what it must be for
    // file (the digest of its bytes, or the kind's own content).
    virtual void CheckSignedContent(const ContentString& file, const EncapsulatedContent& content) const = 0;

    // The embedded signature (DER PKCS#7 SignedData); empty when the file
    // has none. Throws when the signature area does not add up.
    virtual QByteArray EmbeddedSignature(const ContentString& file) const = 0;

    // The whole file with signature in place of any signature it had, header
    // fields and checksums updated: ranges of file around the new bytes.
    virtual ByteRun WithSignature(const ContentString& file, const QByteArray& signature) const = 0;

protected:
    const QString& fileName() const noexcept { return fileName_; }

private:
    QString fileName_;
    QString name_;
};

}  // namespace certservice::authenticode
