#include "StoreAdmin.h"

#include "CertificateFacts.h"
#include "KeyVault.h"
#include "ServiceEnvironment.h"
#include "StoreRepository.h"
#include "certificate/Certificate.h"

namespace certservice {

void AddToStore(const QString& storeName, const QByteArray& certificateDer, const QByteArray& privateKeyDer,
                bool exportable) {
    InitialiseOpenSsl();
    std::vector<storage::NewEntry> entries(1);
    entries[0].certificate = storage::PrepareCertificate(certificateDer);
    if (!privateKeyDer.isEmpty()) {
        entries[0].privateKey = storage::ParsePrivateKey(privateKeyDer);
    }
    entries[0].exportable = exportable;
    storage::AddEntries(storeName, entries);
}

QList<QByteArray> CertificatesInStore(const QString& storeName) {
    QList<QByteArray> certificates;
    // A damaged row fails the whole read rather than being passed over:
    // a chain must not be judged without a certificate the user trusted.
    for (storage::StoredCertificate& row : storage::ReadStore(storeName)) {
        RequireIntactEntry(row.der, row.facts);
        certificates.append(std::move(row.der));
    }
    return certificates;
}

}  // namespace certservice
