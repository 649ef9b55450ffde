#include "HeldKeys.h"

#include "HeldKey.h"

#include "CertServiceError.h"
#include "StoredKeys.h"
#include "certificate/Certificate.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace certservice {

struct HeldKey::Entry {
    X509Ptr x509;
    QByteArray der;
    StoreFacts facts;
    std::unique_ptr<keys::PrivateKey> key;  // the store's, unsealed once
};

namespace keys {
namespace {

std::mutex heldMutex;
std::vector<const HeldKey::Entry*> held;

// One file's share of a held key: its own reference to the same EVP_PKEY,
// released with it; the key's numbers are cleared when the last goes.
class SharedKey final : public PrivateKey {
public:
    SharedKey(EVP_PKEY* key, bool exportable) : key_(key), exportable_(exportable) { EVP_PKEY_up_ref(key); }

    EVP_PKEY* Evp() const override { return key_.get(); }
    bool Exportable() const override { return exportable_; }
    const KeyPlace& Place() const override { return place_; }

private:
    EvpPkeyPtr key_;
    bool exportable_;
    KeyPlace place_;
};

}  // namespace

std::unique_ptr<PrivateKey> HeldKeyFor(const Certificate& certificate) {
    const std::lock_guard lock(heldMutex);
    for (const HeldKey::Entry* entry : held) {
        if (entry->der == certificate.der()) {
            return std::make_unique<SharedKey>(entry->key->Evp(), entry->key->Exportable());
        }
    }
    return nullptr;
}

}  // namespace keys

HeldKey::HeldKey(const std::shared_ptr<ICertificate2>& certificate) {
    const auto own = std::dynamic_pointer_cast<Certificate>(certificate);
    // A certificate listed from a token has its key there alone.
    if (!own || keys::ListedPlace(*own)) {
        return;
    }
    std::unique_ptr<keys::PrivateKey> stored;
    try {
        stored = keys::StoredKeys().KeyFor(*own);
    } catch (const CertServiceError&) {
        return;  // each use reports it
    }
    if (!stored) {
        return;
    }
    auto entry = std::make_shared<Entry>();
    // Parsed here, once: each thread's certificate shares it.
    X509* const x509 = own->x509();
    if (X509_up_ref(x509) != 1) {
        return;
    }
    entry->x509.reset(x509);
    entry->der = own->der();
    entry->facts = own->facts();
    entry->key = std::move(stored);
    const std::lock_guard lock(keys::heldMutex);
    keys::held.push_back(entry.get());
    entry_ = std::move(entry);
}

HeldKey::~HeldKey() {
    if (!entry_) {
        return;
    }
    const std::lock_guard lock(keys::heldMutex);
    keys::held.erase(std::find(keys::held.begin(), keys::held.end(), entry_.get()));
}

bool HeldKey::Held() const noexcept {
    return entry_ != nullptr;
}

std::shared_ptr<ICertificate2> HeldKey::CertificateForThread() const {
    if (!entry_) {
        throw CertServiceError(ErrorKind::Internal, QStringLiteral("Nenhuma chave está guardada para o comando."));
    }
    return Certificate::FromParsed(entry_->x509.get(), entry_->der, entry_->facts);
}

}  // namespace certservice
