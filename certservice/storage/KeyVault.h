#pragma once

// Private keys kept apart from the certificates: PKCS#8 sealed with
// AES-256-GCM under the store key, found by the hash of the public key they
// belong to. Signing, PFX export and envelope opening reach a certificate's
// key through PrivateKeyFor.

#include "OpenSslPtr.h"
#include "SecretBytes.h"
#include "Sqlite.h"

#include <QByteArray>

#include <optional>

namespace certservice::storage {

struct SealedKey {
    QByteArray nonce;       // 12 bytes
    QByteArray ciphertext;  // the PKCS#8 DER, encrypted
    QByteArray tag;         // 16 bytes
};

// Encrypts the key's PKCS#8 form under the store key, bound to the hash of
// its public key. The plaintext never leaves a wiped buffer.
SealedKey SealPrivateKey(EVP_PKEY* key, const QByteArray& publicKeyHash, const SecretBytes& storeKey);

// The inverse; fails when the store key is not the one that sealed it or the
// row was tampered with.
EvpPkeyPtr OpenPrivateKey(const SealedKey& sealed, const QByteArray& publicKeyHash, const SecretBytes& storeKey);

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
