#pragma once

// The certificate object: one parsed X.509 certificate with what its store
// knows of it (whether a matching private key is stored, its extended
// properties).

#include "CertService.h"
#include "OpenSslPtr.h"

#include <QList>
#include <QPair>

#include <memory>

namespace certservice {

struct StoreFacts {
    bool hasPrivateKey = false;
    // Extended properties as (PropId, value bytes), in PropId order.
    QList<QPair<int, QByteArray>> properties;
};

class Certificate final : public ICertificate2, public std::enable_shared_from_this<Certificate> {
public:
    // Parses a DER certificate; throws CertServiceError naming the problem
    // when the bytes are not one.
    static std::shared_ptr<Certificate> FromDer(const QByteArray& der, StoreFacts facts = {});

    X509* x509() const noexcept { return x509_.get(); }
    const QByteArray& der() const noexcept { return der_; }
    const StoreFacts& facts() const noexcept { return facts_; }

    int Version() const override;
    QString SerialNumber() const override;
    QString SubjectName() const override;
    QString IssuerName() const override;
    QDateTime ValidFromDate() const override;
    QDateTime ValidToDate() const override;
    QString Thumbprint() const override;
    bool HasPrivateKey() const override;
    QString GetInfo(int type) const override;
    std::shared_ptr<IKeyUsage> KeyUsage() const override;
    std::shared_ptr<IExtendedKeyUsage> ExtendedKeyUsage() const override;
    std::shared_ptr<IExtensions> Extensions() const override;
    std::shared_ptr<IExtendedProperties> ExtendedProperties() const override;
    void Display() const override;
    void Save(const QString& fileName, const QString& password, int saveAs,
              int includeOption) const override;

private:
    Certificate(X509Ptr x509, QByteArray der, StoreFacts facts);

    X509Ptr x509_;
    QByteArray der_;
    StoreFacts facts_;
};

}  // namespace certservice
