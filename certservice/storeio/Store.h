#pragma once

// IStore3 over the SQLite stores, and the snapshot collection that
// Certificates() hands out.

#include "CertService.h"
#include "certificate/Certificate.h"
#include "storage/StoreRepository.h"

#include <vector>

namespace certservice {

// The certificates of a store as they were when the collection was made.
// Items are parsed on first access: a command that takes one item pays for
// one certificate.
class StoreCertificates final : public ICertificates {
public:
    explicit StoreCertificates(std::vector<storage::StoredCertificate> rows);

    int Count() const override;
    ObjectRef Item(int index) const override;

private:
    // A row hands its bytes to the certificate made from it.
    mutable std::vector<storage::StoredCertificate> rows_;
    mutable std::vector<std::shared_ptr<Certificate>> parsed_;
};

class Store final : public IStore3 {
public:
    void Open(int location, const QString& name, int mode) override;
    std::shared_ptr<ICertificates> Certificates() const override;
    void Load(const QString& fileName, const QString& password, int keyStorageFlag) override;
    void Remove(const std::shared_ptr<ICertificate2>& certificate) override;
    TDinByteArray Export(int format, int encoding) const override;

private:
    const QString& OpenedName() const;
    const QString& WritableName() const;

    QString name_;  // empty until Open succeeds
    bool writable_ = false;
};

}  // namespace certservice
