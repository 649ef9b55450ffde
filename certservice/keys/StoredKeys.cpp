/*
 * Wraps the key that storage finds for a certificate's X509 in the PrivateKey interface. The
 * wrapper takes over the whole stored record, so the pointer from Evp() is good only while the
 * wrapper lives.
 */
#include "StoredKeys.h"

#include "certificate/Certificate.h"
#include "storage/KeyVault.h"

namespace certservice::keys {

namespace {

class StoredKey final : public PrivateKey {
public:
    explicit StoredKey(storage::StoredPrivateKey stored) : stored_(std::move(stored)) {}

    EVP_PKEY* Evp() const override { return stored_.key.get(); }
    bool Exportable() const override { return stored_.exportable; }
    const KeyPlace& Place() const override { return place_; }

private:
    storage::StoredPrivateKey stored_;
    // Left at its defaults, which give Kind::Store and empty token texts.
    KeyPlace place_;
};

}  // namespace

std::unique_ptr<PrivateKey> StoredKeys::KeyFor(const Certificate& certificate) const {
    std::optional<storage::StoredPrivateKey> stored = storage::PrivateKeyFor(certificate.x509());
    if (!stored) {
        return nullptr;
    }
    return std::make_unique<StoredKey>(std::move(*stored));
}

}  // namespace certservice::keys
