/*
 * Reads the extended key usage extension into plain objects that hold their own strings and flags,
 * so nothing returned points into the X509. The reader turns each OID into a dotted string, an
 * item derives its enum value from that string, and the items go into a list indexed from 1.
 */
#include "ExtendedKeyUsageInfo.h"

#include "Asn1Text.h"
#include "ExtendedKeyUsageNames.h"
#include "ItemList.h"
#include "OpenSslPtr.h"

namespace certservice {

namespace {

class Eku final : public IEKU {
public:
    explicit Eku(QString oid) : oid_(std::move(oid)), name_(ExtendedKeyUsageEkuName(oid_)) {}
    int Name() const override { return name_; }
    QString OID() const override { return oid_; }

private:
    // Must stay declared before name_, whose initializer reads oid_ after the constructor's
    // parameter was moved from.
    QString oid_;
    int name_;
};

class ExtendedKeyUsageInfo final : public IExtendedKeyUsage {
public:
    ExtendedKeyUsageInfo(bool present, bool critical, QList<ObjectRef> usages)
        : present_(present),
          critical_(critical),
          usages_(std::make_shared<ItemList<IEKUs>>(std::move(usages))) {}

    bool IsPresent() const override { return present_; }
    bool IsCritical() const override { return critical_; }
    std::shared_ptr<IEKUs> EKUs() const override { return usages_; }

private:
    bool present_;
    bool critical_;
    std::shared_ptr<IEKUs> usages_;
};

}  // namespace

std::shared_ptr<IExtendedKeyUsage> ReadExtendedKeyUsage(const X509* certificate) {
    const int index = X509_get_ext_by_NID(certificate, NID_ext_key_usage, -1);
    // Absence is an object with IsPresent false and an empty list, not a null pointer.
    if (index < 0) {
        return std::make_shared<ExtendedKeyUsageInfo>(false, false, QList<ObjectRef>());
    }
    const bool critical = X509_EXTENSION_get_critical(X509_get_ext(certificate, index)) != 0;
    const ExtendedKeyUsagePtr usages(static_cast<EXTENDED_KEY_USAGE*>(
        X509_get_ext_d2i(certificate, NID_ext_key_usage, nullptr, nullptr)));
    QList<ObjectRef> items;
    // An extension that cannot be decoded leaves usages null: it is still reported as present,
    // with no items.
    for (int position = 0; usages && position < sk_ASN1_OBJECT_num(usages.get()); ++position) {
        items.append(std::make_shared<Eku>(DottedOid(sk_ASN1_OBJECT_value(usages.get(), position))));
    }
    return std::make_shared<ExtendedKeyUsageInfo>(true, critical, std::move(items));
}

}  // namespace certservice
