#pragma once

// The certificate object: one parsed X.509 certificate with what its store
// knows of it (whether a matching private key is stored, its extended
// properties).

#include "CertService.h"
#include "OpenSslPtr.h"
#include "ValidityFromDer.h"

#include <QList>
#include <QPair>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace certservice {

// Where the private key of a certificate listed from a token is.
struct TokenKeyFacts {
    QString modulePath;
    unsigned long slotId = 0;
    QString tokenLabel;
    QString tokenSerial;
    QString slotDescription;
    QByteArray keyId;  // the CKA_ID the certificate and its key share
};

struct StoreFacts {
    bool hasPrivateKey = false;
    // Set for a certificate whose key is on a token: "My" lists it while
    // the token is present.
    std::optional<TokenKeyFacts> token;
    // The subject simple name as the store computed it on add, so listing a
    // store needs no parse of its certificates; unset for rows stored before
    // the store kept it.
    std::optional<QString> subjectSimpleName;
    // Extended properties as (PropId, value bytes), in PropId order.
    QList<QPair<int, QByteArray>> properties;
    // Set for a row listed from a store without its properties: they are the
    // four the store computes from the bytes on add (StandardProperties), so
    // they are computed again when asked for instead of read as four rows
    // per certificate of every listing.
    bool standardProperties = false;
    // Where the row is and the thumbprint it is known by, so that a row
    // whose bytes no longer match it is reported as damaged on first use
    // instead of being served. Empty for a certificate not from a store.
    QByteArray storedSha1;
    QString storeName;
    int position = 0;  // item number in the store's collection, from 1
};

// Refuses a stored row whose bytes are not those of the thumbprint it was
// stored under (a damaged disk or file), naming its store, position and
// stored name; adding the genuine certificate again repairs the row. Passes
// a certificate that did not come from a store.
void RequireIntactEntry(const QByteArray& der, const StoreFacts& facts);

class Certificate final : public ICertificate2, public std::enable_shared_from_this<Certificate> {
public:
    // Parses a DER certificate; throws CertServiceError naming the problem
    // when the bytes are not one.
    static std::shared_ptr<Certificate> FromDer(const QByteArray& der, StoreFacts facts = {});
    // A certificate the store checked when it was added: parsed on first
    // use, since OpenSSL's parse (which decodes the public key) costs far
    // more than listing needs. A damaged row fails at that first use.
    static std::shared_ptr<Certificate> FromStore(QByteArray der, StoreFacts facts);
    // A certificate over one that OpenSSL parsed already (a signed message's,
    // another certificate object's), with der its encoding: the X509 is
    // shared, read only, not parsed again. Parsing decodes the public key
    // under a lock of the whole process, on which threads signing at once
    // would queue.
    static std::shared_ptr<Certificate> FromParsed(X509* x509, QByteArray der, StoreFacts facts = {});

    X509* x509() const;
    // The dates of a stored row without parsing it; nullopt otherwise.
    std::optional<Validity> StoredValidity() const;
    const QByteArray& der() const noexcept { return der_; }
    const StoreFacts& facts() const noexcept { return facts_; }

    // The certificates of the signed message this signer's certificate came
    // from, shared by its signers: intermediates its chain may need
    // (Chain::AddExtraCertificates). Empty for a certificate from a store.
    void SetMessageCertificates(std::shared_ptr<const std::vector<X509Ptr>> certificates);
    QList<X509*> MessageCertificates() const;

    // The time its chain is judged at instead of now: a signer's certificate
    // whose signature a trusted timestamp dates inside its validity is
    // judged at that time, so its expiry since does not count against it.
    void SetJudgedAt(const QDateTime& time) { judgedAt_ = time; }
    std::optional<QDateTime> JudgedAt() const { return judgedAt_; }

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

    // Save writes the store's file formats (the certificate as DER, or a PFX
    // with its private key and chain), which sit above this object
    // (storeio/CertificateSave.cpp). The service sets that writer here when it
    // starts (creators/ServiceStart.cpp); until then Save refuses.
    using Saver = void (*)(const Certificate& certificate, const QString& fileName, const QString& password,
                           int saveAs, int includeOption);
    static void SetSaver(Saver saver) noexcept;

private:
    // Only FromDer and FromStore make one; the key lets them use
    // std::make_shared (one allocation per certificate of a listing).
    struct MakeKey {
        explicit MakeKey() = default;
    };

public:
    Certificate(MakeKey, X509Ptr x509, QByteArray der, StoreFacts facts);

private:
    mutable std::once_flag parsed_;
    mutable X509Ptr x509_;
    // StoredValidity's answer once read: nullopt inside when the bytes are
    // not laid out as a certificate's.
    mutable std::optional<std::optional<Validity>> storedValidity_;
    QByteArray der_;
    StoreFacts facts_;
    std::shared_ptr<const std::vector<X509Ptr>> messageCertificates_;
    std::optional<QDateTime> judgedAt_;
};

}  // namespace certservice
