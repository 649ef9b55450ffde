#pragma once

// The one seam for private keys: every operation that signs, decrypts or
// exports with a certificate's key gets it here, before it builds its
// message, and lets it go when it is done. The key may be sealed in the
// store (StoredKeys.h) or live on a token; callers see only this interface.

#include "OpenSslPtr.h"

#include <QString>

#include <memory>
#include <optional>

namespace certservice {
class Certificate;
}

namespace certservice::keys {

// Where a private key lives, for reports and refusals.
struct KeyPlace {
    enum class Kind { Store, Token };
    Kind kind = Kind::Store;
    QString tokenLabel;       // for a token: its label
    QString slotDescription;  // and the description of the slot it sits in
};

// The private key of one certificate, held for one operation. Whatever it
// holds (the decrypted key, a token session) is released when it goes away;
// OpenSSL clears a freed key's private numbers.
class PrivateKey {
public:
    virtual ~PrivateKey() = default;
    PrivateKey() = default;
    PrivateKey(const PrivateKey&) = delete;
    PrivateKey& operator=(const PrivateKey&) = delete;

    // What OpenSSL signs or decrypts with (CMS_add1_signer,
    // CMS_decrypt_set1_pkey_and_peer, PKCS7_add_signature); valid while this
    // object lives. The private part may never leave a token.
    virtual EVP_PKEY* Evp() const = 0;
    // Whether the key may be written out (to a PFX file).
    virtual bool Exportable() const = 0;
    virtual const KeyPlace& Place() const = 0;
};

// One place private keys are found in.
class KeySource {
public:
    virtual ~KeySource() = default;
    // The certificate's key, or nullptr when this source holds none for it.
    // Throws CertServiceError when it holds one that cannot be used.
    virtual std::unique_ptr<PrivateKey> KeyFor(const Certificate& certificate) const = 0;
};

// The certificate's private key from the first source that holds one, or
// nullptr when none does: the token's, for a certificate listed from a
// token; else the one a command holds (HeldKey.h), the store's, then any
// present token's. Throws CertServiceError when the key is there but cannot
// be used (a token taken out, a wrong PIN).
std::unique_ptr<PrivateKey> FindPrivateKey(const Certificate& certificate);

// Where a certificate's listing says its key is, without reaching for the
// key (no PIN is asked): a token's place for a certificate listed from a
// token, nullopt for any other.
std::optional<KeyPlace> ListedPlace(const Certificate& certificate);

// "token "LABEL" (SLOT)" or "repositório", for messages ("A chave está no
// %1 ...").
QString PlaceText(const KeyPlace& place);

// ""LABEL" (SLOT)", or ""LABEL"" for a slot without a description.
QString TokenPlaceText(const QString& tokenLabel, const QString& slotDescription);

// The keys on tokens and smart cards: a source of the layer above, which
// the service sets as it starts; until then only the store's keys are found.
void SetTokenKeySource(const KeySource* source);

}  // namespace certservice::keys
