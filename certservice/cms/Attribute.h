#pragma once

// One authenticated attribute a signer adds to its signature: the signing
// time (a QDateTime) or the document's name (a string). The value is checked
// when the signature is made, since a caller may set Name and Value in
// either order.

#include "CertService.h"

namespace certservice {

class Attribute final : public IAttribute {
public:
    Attribute() = default;
    Attribute(int name, QVariant value);

    int Name() const override { return name_; }
    // Refuses a name the service does not know.
    void SetName(int name) override;
    QVariant Value() const override { return value_; }
    void SetValue(const QVariant& value) override { value_ = value; }

private:
    int name_ = AttributeName::SigningTime;
    QVariant value_;
};

}  // namespace certservice
