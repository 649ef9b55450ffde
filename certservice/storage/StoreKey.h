#pragma once

// The user's store key: 32 random bytes in $XDG_CONFIG_HOME/chancela/store.key
// (0600), outside the database, so a copy of the database alone reveals no
// private key. Read when needed and wiped after use, never cached.

#include "SecretBytes.h"

#include <QString>

namespace certservice::storage {

constexpr std::size_t kStoreKeySize = 32;

QString StoreKeyPath();

// The key, made on first need. Two processes making it at once end up with
// the same one.
SecretBytes LoadOrCreateStoreKey();

// The key, which must already exist (it sealed the stored private keys).
SecretBytes LoadStoreKey();

// Removes the temporary files ("store.key.XXXXXX") that a process killed
// while making the key left behind, each holding a key that nothing uses:
// only regular files of the user's own, not links, and none that a process
// making the key right now still holds. Nothing to report when it cannot.
void RemoveStoreKeyLeftovers();

}  // namespace certservice::storage
