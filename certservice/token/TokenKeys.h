#pragma once

// The keys on tokens as a key source: the key of a certificate listed from
// a token, or of any certificate that a present token holds with its key.
// Getting it logs in to the token for the command (TokenLogin.h); the key
// holds the token until it goes. It never leaves the token and is never
// exportable.

#include "keys/PrivateKey.h"

namespace certservice::token {

class TokenKeys final : public keys::KeySource {
public:
    std::unique_ptr<keys::PrivateKey> KeyFor(const Certificate& certificate) const override;
};

}  // namespace certservice::token
