#pragma once

// The keys sealed in the store (storage/KeyVault.h) as a key source.

#include "PrivateKey.h"

namespace certservice::keys {

class StoredKeys final : public KeySource {
public:
    std::unique_ptr<PrivateKey> KeyFor(const Certificate& certificate) const override;
};

}  // namespace certservice::keys
