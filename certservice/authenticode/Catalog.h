#pragma once

// Catalogs (.cat): the file is itself a PKCS#7 SignedData whose content is a
// certificate trust list (the member files' digests). Signing signs that
// content anew; the signature replaces the whole file.

#include "SignableFormat.h"

#include <memory>

namespace certservice::authenticode {

class Catalog final : public SignableFormat {
public:
    explicit Catalog(QString fileName) : fileName_(std::move(fileName)) {}
    static std::unique_ptr<SignableFormat> Create(const QString& fileName);

    QString Name() const override;
    EncapsulatedContent ContentToSign(QByteArrayView file) const override;
    void CheckSignedContent(QByteArrayView file, const EncapsulatedContent& content) const override;
    QByteArray EmbeddedSignature(QByteArrayView file) const override;
    ByteRun WithSignature(QByteArrayView file, const QByteArray& signature) const override;

private:
    struct Parsed {
        EncapsulatedContent content;
        bool hasSigners = false;
    };
    Parsed Parse(QByteArrayView file) const;

    QString fileName_;
};

}  // namespace certservice::authenticode
