#include "Schema.h"

#include "CertServiceError.h"

#include <array>

namespace certservice::storage {

namespace {

// Step n takes the database from user_version n-1 to n. Never edit a step
// that has shipped; add the next one.
constexpr std::array kSteps = {
    // 1: stores, certificates in insertion order, their properties, and the
    // private keys apart from them.
    R"sql(
    -- The four stores of the current user; no other store exists.
    CREATE TABLE store (
        id   INTEGER PRIMARY KEY,
        name TEXT NOT NULL UNIQUE              -- "My", "AddressBook", "CA", "Root"
    ) STRICT;
    INSERT INTO store (id, name) VALUES (1, 'My'), (2, 'AddressBook'), (3, 'CA'), (4, 'Root');

    -- One row per certificate per store. The id grows with every insertion,
    -- so ORDER BY id is the order of the collection.
    CREATE TABLE certificate (
        id              INTEGER PRIMARY KEY,
        store_id        INTEGER NOT NULL REFERENCES store (id),
        sha1            BLOB NOT NULL,         -- SHA-1 of der (20 bytes): the thumbprint
        der             BLOB NOT NULL,         -- the certificate, DER, as added
        public_key_hash BLOB NOT NULL,         -- SHA-256 of the DER SubjectPublicKeyInfo (32 bytes)
        UNIQUE (store_id, sha1)
    ) STRICT;
    CREATE INDEX certificate_in_order ON certificate (store_id, id);

    -- Extended properties computed when the certificate was added.
    CREATE TABLE certificate_property (
        certificate_id INTEGER NOT NULL REFERENCES certificate (id) ON DELETE CASCADE,
        prop_id        INTEGER NOT NULL,       -- 3 SHA-1 of der, 4 MD5 of der, 20 key identifier,
                                               -- 25 MD5 of the subjectPublicKey bits
        value          BLOB NOT NULL,          -- the raw bytes of the value
        PRIMARY KEY (certificate_id, prop_id)
    ) STRICT, WITHOUT ROWID;

    -- Private keys, found by the public key they belong to; a certificate
    -- has a private key when one is stored for its public_key_hash. Removing
    -- a certificate leaves its key.
    CREATE TABLE private_key (
        public_key_hash BLOB PRIMARY KEY,      -- as certificate.public_key_hash
        exportable      INTEGER NOT NULL CHECK (exportable IN (0, 1)),
        nonce           BLOB NOT NULL,         -- 12 random bytes, one per encryption
        ciphertext      BLOB NOT NULL,         -- AES-256-GCM of the PKCS#8 DER PrivateKeyInfo under
                                               -- the store key, public_key_hash as the additional data
        tag             BLOB NOT NULL          -- the 16-byte GCM tag
    ) STRICT, WITHOUT ROWID;
    )sql",
    // 2: the subject simple name beside each certificate, so listing a store
    // parses none of them. Rows of step 1 keep NULL and are named by parsing.
    R"sql(
    ALTER TABLE certificate ADD COLUMN simple_name TEXT;  -- GetInfo(0) when added
    )sql",
    // 3: the database marked as this program's, and the exportable flag of a
    // private key bound into what its GCM tag covers, so that changing the
    // flag in the file makes the key fail to open. Rows of steps 1-2 keep
    // binding 1 until the store key is at hand, and are then sealed again
    // with binding 2 (KeyVault's ResealOldKeys).
    R"sql(
    PRAGMA application_id = 1130917475;        -- "Chnc", kChancelaApplicationId
    ALTER TABLE private_key ADD COLUMN binding INTEGER NOT NULL DEFAULT 1
        CHECK (binding IN (1, 2));             -- the additional data of the GCM tag:
                                               -- 1: public_key_hash
                                               -- 2: "Chancela private key 2", public_key_hash,
                                               --    then exportable as one byte
    )sql",
};

int UserVersion(Database& db) {
    Statement version = db.Prepare("PRAGMA user_version");
    version.Step();
    return static_cast<int>(version.Integer(0));
}

}  // namespace

void Migrate(Database& db) {
    const int latest = static_cast<int>(kSteps.size());
    if (UserVersion(db) == latest) {
        return;
    }
    WriteTransaction transaction(db);
    // Another instance may have migrated while this one waited for the lock.
    const int current = UserVersion(db);
    if (current > latest) {
        throw CertServiceError(ErrorKind::Store, QStringLiteral("O repositório de certificados em \"%1\" foi criado por uma versão "
                                              "mais nova do Chancela.")
                                   .arg(db.path()));
    }
    for (int step = current; step < latest; ++step) {
        db.Execute(kSteps[static_cast<std::size_t>(step)]);
    }
    db.Execute(("PRAGMA user_version = " + std::to_string(latest)).c_str());
    transaction.Commit();
}

}  // namespace certservice::storage
