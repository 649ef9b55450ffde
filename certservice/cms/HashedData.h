#pragma once

// The digest of a content string's bytes: SHA-1, SHA-2 and MD5 from OpenSSL's
// default provider, MD4 from its legacy provider, MD2 from Nettle (OpenSSL 3
// has none).

#include "CertService.h"

namespace certservice::cms {

class HashedData final : public IHashedData {
public:
    int Algorithm() const override { return algorithm_; }
    // A new algorithm forgets the last digest, so Value never shows a digest
    // under the wrong name.
    void SetAlgorithm(int algorithm) override;
    // Digests the bytes in place: no copy of the content is made.
    void Hash(const ContentString& content) override;
    // Lower-case hex, as sha256sum prints it; throws before the first Hash.
    QString Value() const override;

private:
    int algorithm_ = HashAlgorithm::Sha1;
    QByteArray digest_;
};

}  // namespace certservice::cms
