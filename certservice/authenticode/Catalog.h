#pragma once

// Catalogs (.cat): the file is itself a PKCS#7 SignedData whose content is a
// certificate trust list (the member files' digests). Signing signs that
// content anew; the signature replaces the whole file.

#include "SignableFormat.h"

namespace certservice::authenticode {

class Catalog final : public SignableFormat {
public:
    using SignableFormat::SignableFormat;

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
};

}  // namespace certservice::authenticode
