#pragma once

// The stores' certificates in the database: reading a store in order, adding
// certificates (with their keys) all or nothing, removing certificates while
// their keys stay.

#include "CertificateFacts.h"
#include "certificate/Certificate.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace certservice::storage {

// Throws "O repositório "X" não existe." for any name but the four stores.
void RequireStore(const QString& storeName);

struct StoredCertificate {
    QByteArray der;
    StoreFacts facts;
};

// Whether a read brings the extended properties kept with each certificate.
// Without them a row's facts say that its properties are the standard ones,
// computed from its bytes when asked for: they are four rows per
// certificate, and a listing reads every certificate of the store.
enum class StoredProperties { Computed, Read };

// The certificates of a store in insertion order, with whether a key is
// stored for each, and with its properties as asked: one query.
std::vector<StoredCertificate> ReadStore(const QString& storeName,
                                         StoredProperties properties = StoredProperties::Computed);

struct NewEntry {
    PreparedCertificate certificate;
    EvpPkeyPtr privateKey;  // may be null; must match the certificate
    bool exportable = true;
};

// Adds the entries in one transaction: a certificate already in the store
// keeps its place, a key already stored keeps its flag.
void AddEntries(const QString& storeName, const std::vector<NewEntry>& entries);

// Removes a certificate (by thumbprint) from a store; its private key stays,
// so adding the certificate again brings the key back. Returns false when the
// certificate was not in the store.
bool RemoveCertificate(const QString& storeName, const QByteArray& sha1);

}  // namespace certservice::storage
