#pragma once

// The cipher and key length an encryption object will use. The pair is
// judged when the object encrypts (CipherPolicy), since a caller sets the
// name and the length one after the other.

#include "CertService.h"

namespace certservice::cms {

class Algorithm final : public IAlgorithm {
public:
    int Name() const override { return name_; }
    void SetName(int name) override;
    int KeyLength() const override { return keyLength_; }
    void SetKeyLength(int keyLength) override;

private:
    int name_ = EncryptionAlgorithm::Aes;
    int keyLength_ = KeyLength::Maximum;
};

}  // namespace certservice::cms
