#pragma once

// The store's own add operation, beneath IStore3: used by Load, by the demo
// seeder and by tests to fill stores without a file or a dialog.

#include <QByteArray>
#include <QList>
#include <QString>

namespace certservice {

// Adds a DER certificate to the named store ("My", "AddressBook", "CA",
// "Root"), with an optional private key (DER, PKCS#8 or traditional) and
// whether that key may be exported. A certificate already in the store (same
// SHA-1 thumbprint) keeps its place; a key already stored keeps its flag. One
// transaction: all or nothing. Throws CertServiceError.
void AddToStore(const QString& storeName, const QByteArray& certificateDer,
                const QByteArray& privateKeyDer = {}, bool exportable = true);

}  // namespace certservice

namespace certservice {

// The DER certificates of a store in insertion order (chain building reads
// "Root" and "CA" through this). Throws CertServiceError.
QList<QByteArray> CertificatesInStore(const QString& storeName);

}  // namespace certservice
