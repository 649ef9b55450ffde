/*
 * Fills the attribute list of a verified signer once, in the constructor, from the values the
 * signature carried. The list and its items are plain in-memory holders behind the IAttributes and
 * IAttribute interfaces. AuthenticatedAttributes hands out that same shared list, so an attribute
 * a caller adds to it shows up for every other holder.
 */
#include "VerifiedSigner.h"

#include <vector>

namespace certservice::authenticode {

namespace {

class SignedAttribute final : public IAttribute {
public:
    SignedAttribute(int name, QVariant value) : name_(name), value_(std::move(value)) {}
    int Name() const override { return name_; }
    void SetName(int name) override { name_ = name; }
    QVariant Value() const override { return value_; }
    void SetValue(const QVariant& value) override { value_ = value; }

private:
    int name_;
    QVariant value_;
};

class SignedAttributes final : public IAttributes {
public:
    int Count() const override { return static_cast<int>(items_.size()); }
    ObjectRef Item(int index) const override {
        // Positions start at 1: Item(1) reads items_[0], and Item(0) throws, as does any index on
        // an empty list.
        if (index < 1 || index > Count()) {
            throw CertServiceError(ErrorKind::NotFound, QStringLiteral("O atributo %1 não existe: há %2.").arg(index).arg(Count()));
        }
        return items_[static_cast<size_t>(index - 1)];
    }
    void Add(const std::shared_ptr<IAttribute>& attribute) override { items_.push_back(attribute); }

private:
    std::vector<std::shared_ptr<IAttribute>> items_;
};

}  // namespace

VerifiedSigner::VerifiedSigner(std::shared_ptr<ICertificate2> certificate,
                               const std::optional<QDateTime>& signingTime, const QString& documentName,
                               std::shared_ptr<ISignatureTimestamp> timestamp)
    : certificate_(std::move(certificate)),
      attributes_(std::make_shared<SignedAttributes>()),
      timestamp_(std::move(timestamp)) {
    // An absent time or an empty name adds no attribute, so the list starts with none, one or two
    // items, the time before the name.
    if (signingTime) {
        attributes_->Add(std::make_shared<SignedAttribute>(AttributeName::SigningTime, *signingTime));
    }
    if (!documentName.isEmpty()) {
        attributes_->Add(std::make_shared<SignedAttribute>(AttributeName::DocumentName, documentName));
    }
}

}  // namespace certservice::authenticode
