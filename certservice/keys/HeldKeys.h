#pragma once

// The keys that commands hold for their whole run (public/HeldKey.h), as
// FindPrivateKey reaches them before any source.

#include "PrivateKey.h"

namespace certservice::keys {

// A share of the key held for the certificate (the same bytes), or nullptr
// when none is held for it. Any thread.
std::unique_ptr<PrivateKey> HeldKeyFor(const Certificate& certificate);

}  // namespace certservice::keys
