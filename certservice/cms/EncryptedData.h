#pragma once

// Password encryption: CMS EnvelopedData with one password recipient
// (RFC 3211). The content key is wrapped under a key derived from the
// password with PBKDF2-HMAC-SHA-256 (random salt, kPbkdf2Iterations) and a
// block cipher of our choice, never the content cipher, so stream ciphers
// work too: AES-256, or 3DES for content keys too short for AES's blocks.

#include "CertService.h"
#include "cms/Algorithm.h"
#include "storage/SecretBytes.h"

#include <optional>

namespace certservice::cms {

// OWASP's 2023 figure for PBKDF2-HMAC-SHA-256; about a quarter of a second
// here, once per encryption or decryption.
constexpr int kPbkdf2Iterations = 600000;
// NIST SP 800-132 asks for at least 128 bits.
constexpr int kPbkdf2SaltBytes = 16;

class EncryptedData final : public IEncryptedData {
public:
    EncryptedData();

    ContentString Content() const override { return content_; }
    void SetContent(const ContentString& content) override { content_ = content; }
    std::shared_ptr<IAlgorithm> Algorithm() const override { return algorithm_; }
    // Keeps the password (UTF-8) in one wiped buffer until the next Encrypt
    // or Decrypt has used it, or the object goes away.
    void SetSecret(const QString& secret, int secretType) override;
    ContentString Encrypt(int encoding) override;
    void EncryptTo(int encoding, const std::function<void(QByteArrayView)>& write) override;
    // The message names its own cipher: Algorithm plays no part.
    void Decrypt(ContentString message) override;
    void DecryptTo(ContentString message, const std::function<void(QByteArrayView)>& write) override;

private:
    // Decrypts into write, or into Content() when write is nullptr.
    void Open(ContentString message, const std::function<void(QByteArrayView)>* write);
    // The password set, which is then no longer kept; nullopt when none is.
    std::optional<storage::SecretBytes> TakePassword();

    ContentString content_;
    std::shared_ptr<cms::Algorithm> algorithm_;
    std::optional<storage::SecretBytes> password_;
};

}  // namespace certservice::cms
