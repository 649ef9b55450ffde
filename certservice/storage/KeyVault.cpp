/*
 * Seals private keys for the database and opens them again, with AES-256-GCM under the store key.
 * A key is encoded as PKCS#8, encrypted into a SealedKey, and stored in a row found by the hash of
 * its public key. That hash and the export flag are authenticated along with it, so opening needs
 * the very values used at sealing. A lookup reads the row first and the store key only if there is
 * one. Rows with the older binding, which covers the hash alone, still open and can be sealed
 * anew.
 */
#include "KeyVault.h"

#include "CertServiceError.h"
#include "CertificateFacts.h"
#include "StoreConnection.h"
#include "StoreKey.h"

#include <openssl/rand.h>

#include <vector>

namespace certservice::storage {

namespace {

constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

const unsigned char* Bytes(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

EvpCipherCtxPtr GcmContext(const SecretBytes& storeKey, const QByteArray& nonce, bool encrypt) {
    EvpCipherCtxPtr context(EVP_CIPHER_CTX_new());
    // The cipher is chosen first, without key or nonce, because the nonce length must be set
    // before the nonce itself is read by the second call.
    if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_CipherInit_ex(context.get(), nullptr, nullptr, storeKey.data(), Bytes(nonce), encrypt) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível preparar a cifra das chaves privadas."));
    }
    return context;
}

// Must give the same bytes at sealing and at opening, or the tag check fails. With a SHA-256 hash
// the newer form is 22 bytes of label, 32 of hash and 1 of flag, 55 in all; the older form is the
// 32 bytes of hash alone.
QByteArray AdditionalData(KeyBinding binding, const QByteArray& publicKeyHash, bool exportable) {
    if (binding == KeyBinding::PublicKeyOnly) {
        return publicKeyHash;
    }
    // The hash has a fixed size, so the parts cannot run into each other.
    return QByteArrayLiteral("Chancela private key 2") + publicKeyHash + QByteArray(1, exportable ? '\1' : '\0');
}

void AddAuthenticatedData(EVP_CIPHER_CTX* context, const QByteArray& data) {
    int ignored = 0;
    // A null output buffer tells OpenSSL that these bytes are authenticated only, not encrypted.
    // They have to go in before any of the key's own bytes.
    if (EVP_CipherUpdate(context, nullptr, &ignored, Bytes(data), static_cast<int>(data.size())) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível preparar a cifra das chaves privadas."));
    }
}

// Any value but 1 is read as the newer binding. A wrong value cannot open a key: the authenticated
// data would differ and the tag would not match.
KeyBinding BindingOf(std::int64_t column) {
    return column == 1 ? KeyBinding::PublicKeyOnly : KeyBinding::PublicKeyAndFlag;
}

}  // namespace

SealedKey SealPrivateKey(EVP_PKEY* key, const QByteArray& publicKeyHash, bool exportable,
                         const SecretBytes& storeKey) {
    const QString failure = QStringLiteral("Não foi possível cifrar a chave privada.");
    Pkcs8PrivKeyInfoPtr info(EVP_PKEY2PKCS8(key));
    // This first call only measures the encoding, so that the wiped buffer can be allocated at its
    // exact size.
    const int length = info ? i2d_PKCS8_PRIV_KEY_INFO(info.get(), nullptr) : 0;
    if (length <= 0) {
        ThrowOpenSslError(ErrorKind::Internal, failure);
    }
    SecretBytes plaintext(static_cast<std::size_t>(length));
    // The encoder moves the pointer it is given past what it wrote, so it gets a copy and not the
    // buffer's own pointer.
    unsigned char* cursor = plaintext.data();
    i2d_PKCS8_PRIV_KEY_INFO(info.get(), &cursor);

    SealedKey sealed;
    sealed.nonce.resize(kNonceSize);
    // A fresh nonce for every sealing: GCM loses its protection if one key ever encrypts twice
    // with the same nonce.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(sealed.nonce.data()), kNonceSize) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, failure);
    }
    sealed.binding = KeyBinding::PublicKeyAndFlag;
    EvpCipherCtxPtr context = GcmContext(storeKey, sealed.nonce, true);
    AddAuthenticatedData(context.get(), AdditionalData(sealed.binding, publicKeyHash, exportable));
    // GCM adds no padding, so the ciphertext is exactly as long as the PKCS#8 encoding; the tag is
    // kept apart.
    sealed.ciphertext.resize(length);
    int written = 0;
    int last = 0;
    sealed.tag.resize(kTagSize);
    if (EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(sealed.ciphertext.data()), &written,
                          plaintext.data(), length) != 1 ||
        EVP_EncryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(sealed.ciphertext.data()) + written,
                            &last) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, sealed.tag.data()) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, failure);
    }
    return sealed;
}

EvpPkeyPtr OpenPrivateKey(const SealedKey& sealed, const QByteArray& publicKeyHash, bool exportable,
                          const SecretBytes& storeKey) {
    const QString failure = QStringLiteral("A chave privada guardada não pôde ser decifrada: a chave do "
                                           "repositório em \"%1\" não é a que a cifrou, ou o repositório foi alterado.")
                                .arg(StoreKeyPath());
    // The cipher calls read 12 bytes of nonce and 16 of tag whatever the arrays hold, so a shorter
    // value from the database would be read past its end.
    if (sealed.nonce.size() != kNonceSize || sealed.tag.size() != kTagSize || sealed.ciphertext.isEmpty()) {
        throw CertServiceError(ErrorKind::Store, failure);
    }
    EvpCipherCtxPtr context = GcmContext(storeKey, sealed.nonce, false);
    AddAuthenticatedData(context.get(), AdditionalData(sealed.binding, publicKeyHash, exportable));
    SecretBytes plaintext(static_cast<std::size_t>(sealed.ciphertext.size()));
    int written = 0;
    int last = 0;
    QByteArray tag = sealed.tag;
    // The bytes decrypted here are not yet verified. Only the final call compares the tag, which
    // must be set before it, and nothing is parsed until it succeeds.
    if (EVP_DecryptUpdate(context.get(), plaintext.data(), &written, Bytes(sealed.ciphertext),
                          static_cast<int>(sealed.ciphertext.size())) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(context.get(), plaintext.data() + written, &last) != 1) {
        DrainOpenSslErrors();
        throw CertServiceError(ErrorKind::Store, failure);
    }
    const unsigned char* cursor = plaintext.data();
    Pkcs8PrivKeyInfoPtr info(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &cursor, written + last));
    EvpPkeyPtr key(info ? EVP_PKCS82PKEY(info.get()) : nullptr);
    if (!key) {
        ThrowOpenSslError(ErrorKind::Store, failure);
    }
    return key;
}

EvpPkeyPtr ParsePrivateKey(const QByteArray& der) {
    const unsigned char* cursor = Bytes(der);
    EvpPkeyPtr key(d2i_AutoPrivateKey(nullptr, &cursor, static_cast<long>(der.size())));
    if (!key) {
        DrainOpenSslErrors();
        throw CertServiceError(ErrorKind::Damaged, QStringLiteral("Os dados não são uma chave privada (DER, PKCS#8 ou tradicional)."));
    }
    return key;
}

// Compares the public halves. Only 1 means equal: OpenSSL also returns 0 for different keys and
// negative values for different or unsupported key types, and these are refused too.
void RequireMatchingKey(const X509* certificate, EVP_PKEY* key) {
    if (EVP_PKEY_eq(X509_get0_pubkey(certificate), key) != 1) {
        DrainOpenSslErrors();
        throw CertServiceError(ErrorKind::Input, QStringLiteral("A chave privada não corresponde ao certificado."));
    }
}

// A row already there for this public key stays whole, with its flag and ciphertext. Certificates
// that share a key pair therefore share one row, and storing the key again with another flag
// changes nothing.
void StoreSealedKey(Database& db, const QByteArray& publicKeyHash, const SealedKey& sealed, bool exportable) {
    db.Prepare(R"sql(
        INSERT INTO private_key (public_key_hash, exportable, nonce, ciphertext, tag, binding)
        VALUES (?1, ?2, ?3, ?4, ?5, ?6)
        ON CONFLICT (public_key_hash) DO NOTHING)sql")
        .Bind(1, publicKeyHash)
        .Bind(2, std::int64_t{exportable ? 1 : 0})
        .Bind(3, sealed.nonce)
        .Bind(4, sealed.ciphertext)
        .Bind(5, sealed.tag)
        .Bind(6, std::int64_t{static_cast<int>(sealed.binding)})
        .Run();
}

// Gives nullopt when no key is stored for the certificate, and throws when one is stored but does
// not open.
std::optional<StoredPrivateKey> PrivateKeyFor(const X509* certificate) {
    // Opened with the store key of the database it was read from.
    const PathsScope onePlace;
    const QByteArray publicKeyHash = PublicKeyHash(certificate);
    std::optional<SealedKey> sealed;
    bool exportable = false;
    WithConnection([&](Database& db) {
        Statement row = db.Prepare(
            "SELECT exportable, nonce, ciphertext, tag, binding FROM private_key WHERE public_key_hash = ?1");
        row.Bind(1, publicKeyHash);
        if (row.Step()) {
            exportable = row.Integer(0) != 0;
            // The columns count from the SELECT list: 0 is the flag, 1 to 3 the nonce, ciphertext
            // and tag, 4 the binding.
            sealed = SealedKey{row.Blob(1), row.Blob(2), row.Blob(3), BindingOf(row.Integer(4))};
        }
    });
    if (!sealed) {
        return std::nullopt;
    }
    const SecretBytes storeKey = LoadStoreKey();
    return StoredPrivateKey{OpenPrivateKey(*sealed, publicKeyHash, exportable, storeKey), exportable};
}

// A new store key may be created only while no private key is stored. Once there are some, a
// missing store key has to fail here, since a new one could not open them.
SecretBytes StoreKeyForNewKeys() {
    const bool keysStored = WithConnection([](Database& db) {
        Statement query = db.Prepare("SELECT EXISTS (SELECT 1 FROM private_key)");
        return query.Step() && query.Integer(0) != 0;
    });
    return keysStored ? LoadStoreKey() : LoadOrCreateStoreKey();
}

// Moves keys from the older binding to the newer one. Running it again is harmless: rows already
// moved are no longer selected.
void ResealOldKeys(Database& db) {
    struct OldKey {
        QByteArray publicKeyHash;
        bool exportable;
        SealedKey sealed;
    };
    // The rows are gathered before anything is updated, so the store key is not asked for, nor a
    // write transaction begun, when there is nothing to move.
    std::vector<OldKey> oldKeys;
    Statement rows = db.Prepare(
        "SELECT public_key_hash, exportable, nonce, ciphertext, tag FROM private_key WHERE binding = 1");
    while (rows.Step()) {
        oldKeys.push_back({rows.Blob(0), rows.Integer(1) != 0,
                           SealedKey{rows.Blob(2), rows.Blob(3), rows.Blob(4), KeyBinding::PublicKeyOnly}});
    }
    if (oldKeys.empty()) {
        return;
    }
    SecretBytes storeKey;
    try {
        storeKey = LoadStoreKey();
    } catch (const CertServiceError&) {
        return;  // not at hand (not restored yet, damaged): the keys stay as they are
    }
    WriteTransaction transaction(db);
    // The condition on the binding leaves alone a row that was resealed by someone else after it
    // was read above.
    Statement update = db.Prepare(R"sql(
        UPDATE private_key SET nonce = ?2, ciphertext = ?3, tag = ?4, binding = 2
        WHERE public_key_hash = ?1 AND binding = 1)sql");
    for (const OldKey& old : oldKeys) {
        EvpPkeyPtr key;
        try {
            key = OpenPrivateKey(old.sealed, old.publicKeyHash, old.exportable, storeKey);
        } catch (const CertServiceError&) {
            continue;  // its use reports that it does not open
        }
        // Sealing draws a new nonce, so nonce, ciphertext, tag and binding must change together in
        // one update; a mix of old and new would not open.
        const SealedKey sealed = SealPrivateKey(key.get(), old.publicKeyHash, old.exportable, storeKey);
        update.Bind(1, old.publicKeyHash).Bind(2, sealed.nonce).Bind(3, sealed.ciphertext).Bind(4, sealed.tag).Run();
        // The statement is reused for the next key, and SQLite takes new bindings only after a
        // reset.
        update.Reset();
    }
    transaction.Commit();
}

}  // namespace certservice::storage
