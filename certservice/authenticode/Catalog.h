#pragma once

// Catalogs (.cat): the file is itself a PKCS#7 SignedData whose content is a
// certificate trust list (the member files' digests). Signing signs that
// content anew; the signature replaces the whole file.
//
// A catalog is read whole: its trust list is the content the new signature
// carries, and OpenSSL parses the SignedData around it from one buffer of
// DER. Catalogs hold member files' digests, not the files: they are small.

#include "SignableFormat.h"

namespace certservice::authenticode {

class Catalog final : public SignableFormat {
public:
    using SignableFormat::SignableFormat;

    EncapsulatedContent ContentToSign(const ContentString& file) const override;
    void CheckSignedContent(const ContentString& file, const EncapsulatedContent& content) const override;
    QByteArray EmbeddedSignature(const ContentString& file) const override;
    ByteRun WithSignature(const ContentString& file, const QByteArray& signature) const override;

private:
    struct Parsed {
        EncapsulatedContent content;
        bool hasSigners = false;
    };
    Parsed Parse(QByteArrayView file) const;
};

}  // namespace certservice::authenticode
