#pragma once

// Private keys kept apart from the certificates: PKCS#8 sealed with
// AES-256-GCM under the store key, found by the hash of the public key they
// belong to. Signing, PFX export and envelope opening reach a certificate's
// key through the key seam (keys/PrivateKey.h), whose store source is
// PrivateKeyFor.

#include "OpenSslPtr.h"
#include "SecretBytes.h"
#include "Sqlite.h"

#include <QByteArray>

#include <optional>

namespace certservice::storage {

// What the GCM tag of a sealed key covers besides the ciphertext (the
// private_key.binding column).
enum class KeyBinding {
    PublicKeyOnly = 1,         // keys sealed before the flag was bound
    PublicKeyAndFlag = 2,      // every key sealed now
};

struct SealedKey {
    QByteArray nonce;       // 12 bytes
    QByteArray ciphertext;  // the PKCS#8 DER, encrypted
    QByteArray tag;         // 16 bytes
    KeyBinding binding = KeyBinding::PublicKeyAndFlag;
};

// Encrypts the key's PKCS#8 form under the store key, bound to the hash of
// its public key and to whether it may be exported. The plaintext never
// leaves a wiped buffer.
SealedKey SealPrivateKey(EVP_PKEY* key, const QByteArray& publicKeyHash, bool exportable,
                         const SecretBytes& storeKey);

// The inverse; fails when the store key is not the one that sealed it or the
// row was tampered with (its flag changed, or moved to another public key).
EvpPkeyPtr OpenPrivateKey(const SealedKey& sealed, const QByteArray& publicKeyHash, bool exportable,
                          const SecretBytes& storeKey);

// The store key to seal new private keys with: made on first need while the
// database holds no sealed key; when it does, the key that sealed them must
// be there, else the keys would be split between two store keys.
SecretBytes StoreKeyForNewKeys();

// Seals again, with the flag bound, the keys stored before it was, when the
// store key is at hand; a key that does not open is left for its use to
// report. Called when the connection is opened, after the migration.
void ResealOldKeys(Database& db);

// Parses a private key given as DER (PKCS#8 or the traditional form of its
// algorithm). Throws CertServiceError.
EvpPkeyPtr ParsePrivateKey(const QByteArray& der);

// Refuses a key that is not the certificate's.
void RequireMatchingKey(const X509* certificate, EVP_PKEY* key);

// Stores a sealed key unless one is already stored for that public key (which
// then keeps its exportable flag). Inside the caller's write transaction.
void StoreSealedKey(Database& db, const QByteArray& publicKeyHash, const SealedKey& sealed, bool exportable);

struct StoredPrivateKey {
    EvpPkeyPtr key;
    bool exportable = false;
};

// The decrypted private key matching the certificate's public key, or
// nullopt when no key is stored for it.
std::optional<StoredPrivateKey> PrivateKeyFor(const X509* certificate);

}  // namespace certservice::storage
