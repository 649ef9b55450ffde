/*
 * Reads, adds and removes the certificates of a named store. Each operation borrows the thread's
 * connection through WithConnection and turns the store name into its row id first, so an unknown
 * name ends in NotFound before any certificate row is touched. Adding does its key checks and
 * sealing ahead of the transaction, then writes rows, properties and sealed keys together. Both
 * writers call NoteStoresChanged after their commit, which is what makes snapshots kept by readers
 * go stale.
 */
#include "StoreRepository.h"

#include "CertServiceError.h"
#include "KeyVault.h"
#include "StoreChanges.h"
#include "StoreConnection.h"
#include "StoreKey.h"

#include <optional>

namespace certservice::storage {

namespace {

std::optional<std::int64_t> FindStore(Database& db, const QString& storeName) {
    Statement query = db.Prepare("SELECT id FROM store WHERE name = ?1");
    query.Bind(1, storeName);
    if (!query.Step()) {
        return std::nullopt;
    }
    return query.Integer(0);
}

std::int64_t StoreId(Database& db, const QString& storeName) {
    const auto id = FindStore(db, storeName);
    if (!id) {
        throw CertServiceError(ErrorKind::NotFound, QStringLiteral("O repositório \"%1\" não existe.").arg(storeName));
    }
    return *id;
}

}  // namespace

void RequireStore(const QString& storeName) {
    // The id is dropped; only the exception for a missing store matters here.
    WithConnection([&](Database& db) { StoreId(db, storeName); });
}

namespace {

int CertificateCount(Database& db, std::int64_t storeId) {
    Statement count = db.Prepare("SELECT count(*) FROM certificate WHERE store_id = ?1");
    count.Bind(1, storeId);
    count.Step();
    return static_cast<int>(count.Integer(0));
}

// The certificate's own columns, read at `first` and on: its bytes, whether
// a key is stored for it, its kept simple name and its thumbprint.
void ReadCertificateColumns(const Statement& row, int first, const QString& storeName,
                            std::vector<StoredCertificate>& certificates) {
    // The reference stays good only until the vector grows again, so it is not kept beyond this
    // call.
    StoredCertificate& added = certificates.emplace_back();
    added.der = row.Blob(first);
    added.facts.hasPrivateKey = row.Integer(first + 1) != 0;
    // A NULL name leaves the field at its default, so a missing name isn't turned into text.
    if (!row.IsNull(first + 2)) {
        added.facts.subjectSimpleName = row.Text(first + 2);
    }
    added.facts.storedSha1 = row.Blob(first + 3);
    added.facts.storeName = storeName;
    // The new entry is already counted, so positions start at 1: the first certificate read gets
    // 1, the second 2.
    added.facts.position = static_cast<int>(certificates.size());
}

std::vector<StoredCertificate> ReadWithComputedProperties(Database& db, std::int64_t storeId,
                                                          const QString& storeName) {
    // The left join keeps certificates without a key. The match is by public key hash, not by
    // certificate, so two certificates for the same key pair both report the one stored key.
    Statement rows = db.Prepare(R"sql(
        SELECT c.der, k.public_key_hash IS NOT NULL, c.simple_name, c.sha1
        FROM certificate AS c
        LEFT JOIN private_key AS k ON k.public_key_hash = c.public_key_hash
        WHERE c.store_id = ?1
        ORDER BY c.id)sql");
    rows.Bind(1, storeId);
    std::vector<StoredCertificate> certificates;
    // A hint only: another instance may add or remove rows in between.
    certificates.reserve(static_cast<std::size_t>(CertificateCount(db, storeId)));
    while (rows.Step()) {
        ReadCertificateColumns(rows, 0, storeName, certificates);
        // Tells the user of these facts that no properties were loaded, as opposed to loaded and
        // found empty.
        certificates.back().facts.standardProperties = true;
    }
    return certificates;
}

std::vector<StoredCertificate> ReadWithStoredProperties(Database& db, std::int64_t storeId,
                                                        const QString& storeName) {
    // One row per property; the certificate's columns repeat and are read
    // once, on its first row.
    Statement rows = db.Prepare(R"sql(
        SELECT c.id, p.prop_id, p.value, c.der, k.public_key_hash IS NOT NULL, c.simple_name, c.sha1
        FROM certificate AS c
        LEFT JOIN private_key AS k ON k.public_key_hash = c.public_key_hash
        LEFT JOIN certificate_property AS p ON p.certificate_id = c.id
        WHERE c.store_id = ?1
        ORDER BY c.id, p.prop_id)sql");
    rows.Bind(1, storeId);
    std::vector<StoredCertificate> certificates;
    std::int64_t lastId = -1;
    while (rows.Step()) {
        const std::int64_t id = rows.Integer(0);
        // Relies on the ordering by c.id, which keeps a certificate's rows together. Rows with ids
        // 7, 7, 7, 9 give two entries, the first with three properties; without that order a
        // certificate could appear twice.
        if (id != lastId) {
            lastId = id;
            ReadCertificateColumns(rows, 3, storeName, certificates);
            certificates.back().facts.properties.reserve(4);
        }
        // A certificate with no properties still yields one row from the left join, with a NULL
        // prop_id; it is listed with an empty property list.
        if (!rows.IsNull(1)) {
            certificates.back().facts.properties.append({static_cast<int>(rows.Integer(1)), rows.Blob(2)});
        }
    }
    return certificates;
}

}  // namespace

std::vector<StoredCertificate> ReadStore(const QString& storeName, StoredProperties properties) {
    return WithConnection([&](Database& db) {
        // Looked up first so that a missing store throws, while an existing store without
        // certificates gives an empty list.
        const std::int64_t storeId = StoreId(db, storeName);
        return properties == StoredProperties::Read ? ReadWithStoredProperties(db, storeId, storeName)
                                                    : ReadWithComputedProperties(db, storeId, storeName);
    });
}

void AddEntries(const QString& storeName, const std::vector<NewEntry>& entries) {
    // The keys are sealed under the store key of the place they are stored.
    const PathsScope onePlace;
    bool anyKey = false;
    for (const NewEntry& entry : entries) {
        if (entry.privateKey) {
            // Every pair is checked before anything is sealed or written, so a mismatch in the
            // last entry leaves the earlier ones unadded too.
            RequireMatchingKey(entry.certificate.x509.get(), entry.privateKey.get());
            anyKey = true;
        }
    }
    // A batch of certificates alone never asks for the store key and carries an empty one, which
    // no call below uses.
    const SecretBytes storeKey = anyKey ? StoreKeyForNewKeys() : SecretBytes();
    // Sealed before the write lock is taken, so another instance waits less.
    std::vector<std::optional<SealedKey>> sealedKeys;
    sealedKeys.reserve(entries.size());
    for (const NewEntry& entry : entries) {
        // One element per entry, empty where there is no key, so that index i means the same entry
        // in both vectors during the write.
        sealedKeys.push_back(entry.privateKey ? std::optional(SealPrivateKey(entry.privateKey.get(),
                                                                              entry.certificate.publicKeyHash,
                                                                              entry.exportable, storeKey))
                                              : std::nullopt);
    }

    WithConnection([&](Database& db) {
        WriteTransaction transaction(db);
        // Resolved inside the transaction, so the id and the rows written under it belong to the
        // same state of the database.
        const std::int64_t storeId = StoreId(db, storeName);
        // A certificate already in the store keeps its row and place; a row
        // whose bytes were damaged takes the genuine ones, found by the
        // thumbprint they must have, with its facts computed again. Either
        // way a written row gives its id.
        Statement insertCertificate = db.Prepare(R"sql(
            INSERT INTO certificate (store_id, sha1, der, public_key_hash, simple_name)
            VALUES (?1, ?2, ?3, ?4, ?5)
            ON CONFLICT (store_id, sha1) DO UPDATE
                SET der = excluded.der, public_key_hash = excluded.public_key_hash,
                    simple_name = excluded.simple_name
                WHERE der IS NOT excluded.der
            RETURNING id)sql");
        Statement removeProperties = db.Prepare("DELETE FROM certificate_property WHERE certificate_id = ?1");
        Statement insertProperty =
            db.Prepare("INSERT INTO certificate_property (certificate_id, prop_id, value) VALUES (?1, ?2, ?3)");
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const PreparedCertificate& certificate = entries[i].certificate;
            insertCertificate.Bind(1, storeId)
                .Bind(2, certificate.sha1)
                .Bind(3, certificate.der)
                .Bind(4, certificate.publicKeyHash)
                .Bind(5, certificate.subjectSimpleName);
            // No row comes back when the store already holds the same bytes under this thumbprint.
            // The id is then 0 and goes unused, since both property statements run only for a
            // written row. The same certificate twice in one batch takes this path the second
            // time.
            const bool written = insertCertificate.Step();
            const std::int64_t certificateId = written ? insertCertificate.Integer(0) : 0;
            insertCertificate.Run();
            insertCertificate.Reset();
            if (written) {
                // A repaired row may still have properties from before, which would clash or mix
                // with the new ones. For a newly inserted row this normally deletes nothing.
                removeProperties.Bind(1, certificateId).Run();
                removeProperties.Reset();
                for (const auto& [propId, value] : certificate.properties) {
                    insertProperty.Bind(1, certificateId).Bind(2, std::int64_t{propId}).Bind(3, value).Run();
                    insertProperty.Reset();
                }
            }
            // Outside the check for a written row on purpose: adding a certificate that is already
            // there, this time with its key, still stores the key.
            if (sealedKeys[i]) {
                StoreSealedKey(db, certificate.publicKeyHash, *sealedKeys[i], entries[i].exportable);
            }
        }
        transaction.Commit();
    });
    // Reached only when the commit succeeded; an exception above skips it.
    NoteStoresChanged();
}

bool RemoveCertificate(const QString& storeName, const QByteArray& sha1) {
    return WithConnection([&](Database& db) {
        WriteTransaction transaction(db);
        const std::int64_t storeId = StoreId(db, storeName);
        db.Prepare("DELETE FROM certificate WHERE store_id = ?1 AND sha1 = ?2").Bind(1, storeId).Bind(2, sha1).Run();
        // The pair of store and thumbprint is unique, as the upsert in AddEntries requires, so the
        // count is 1 or 0. It is read before another statement can replace it.
        const bool removed = db.Changes() == 1;
        transaction.Commit();
        // Also noted when nothing was removed, which costs readers a needless reload but never
        // leaves them with old data.
        NoteStoresChanged();
        return removed;
    });
}

}  // namespace certservice::storage
