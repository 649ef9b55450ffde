#pragma once

// One kind of file that carries its own code signature (PE image, cabinet,
// catalog, script). A backend knows what its signature signs, where the
// embedded signature is, and how to write a new one in its place. The PKCS#7,
// the digest and the chain are the same for every kind and live beside the
// backends.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <deque>
#include <utility>
#include <vector>

namespace certservice::authenticode {

// The content a signature signs: its type (dotted OID) and its DER, tag and
// length included.
struct EncapsulatedContent {
    QByteArray type;
    QByteArray der;
};

// Bytes in order, as views into the file being signed and into small
// buffers of its own (rewritten headers, the new signature). A signed file of
// hundreds of MiB is written from these without a second copy of it.
class ByteRun {
public:
    void Append(QByteArrayView bytes) {
        if (!bytes.isEmpty()) {
            views_.push_back(bytes);
            size_ += bytes.size();
        }
    }
    void AppendOwned(QByteArray bytes) {
        owned_.push_back(std::move(bytes));
        Append(owned_.back());
    }
    const std::vector<QByteArrayView>& Views() const noexcept { return views_; }
    qsizetype Size() const noexcept { return size_; }
    QByteArray Joined() const {
        QByteArray all;
        all.reserve(size_);
        for (QByteArrayView view : views_) {
            all.append(view);
        }
        return all;
    }

private:
    std::deque<QByteArray> owned_;  // a deque never moves what it holds
    std::vector<QByteArrayView> views_;
    qsizetype size_ = 0;
};

class SignableFormat {
public:
    // A backend for the file fileName, of the kind the format table names
    // name; its messages name both.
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
    virtual EncapsulatedContent ContentToSign(QByteArrayView file) const = 0;

    // Throws unless the content a signature carries is what it must be for
    // file (the digest of its bytes, or the kind's own content).
    virtual void CheckSignedContent(QByteArrayView file, const EncapsulatedContent& content) const = 0;

    // The embedded signature (DER PKCS#7 SignedData); empty when the file
    // has none. Throws when the signature area does not add up.
    virtual QByteArray EmbeddedSignature(QByteArrayView file) const = 0;

    // The whole file with signature in place of any signature it had, header
    // fields and checksums updated; views into file stay valid as long as it.
    virtual ByteRun WithSignature(QByteArrayView file, const QByteArray& signature) const = 0;

protected:
    const QString& fileName() const noexcept { return fileName_; }

private:
    QString fileName_;
    QString name_;
};

}  // namespace certservice::authenticode
