#pragma once

// IStore3 over the SQLite stores, and the snapshot collection that
// Certificates() hands out.

#include "CertService.h"
#include "certificate/Certificate.h"
#include "storage/StoreRepository.h"

#include <functional>
#include <vector>

namespace certservice {

// The certificates of a store as they were when the collection was made.
// Items are parsed on first access: a command that takes one item pays for
// one certificate.
class StoreCertificates final : public ICertificates {
public:
    // The rows that follow the stored ones (the tokens' certificates after
    // those of "My"), which may also give a stored row without a key its
    // key: added by more when first needed, since reaching the tokens
    // loads their modules. A stored certificate with its key, asked for by
    // its position, needs none of them.
    using MoreRows = std::function<void(std::vector<storage::StoredCertificate>& rows)>;
    explicit StoreCertificates(std::vector<storage::StoredCertificate> rows, MoreRows more = {});

    int Count() const override;
    ObjectRef Item(int index) const override;

private:
    void Complete() const;

    // A row hands its bytes to the certificate made from it, once the
    // rows are complete (until then more compares them).
    mutable std::vector<storage::StoredCertificate> rows_;
    mutable std::vector<std::shared_ptr<Certificate>> parsed_;
    mutable MoreRows more_;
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
