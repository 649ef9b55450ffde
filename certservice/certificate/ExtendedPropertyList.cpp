/*
 * Wraps each (id, bytes) pair of a store listing in an object of its own and puts them in one
 * list, which no longer depends on the argument.
 */
#include "ExtendedPropertyList.h"

#include "EncodedBytes.h"
#include "ItemList.h"

namespace certservice {

namespace {

class ExtendedProperty final : public IExtendedProperty {
public:
    ExtendedProperty(int id, QByteArray value) : id_(id), value_(std::move(value)) {}
    int PropID() const override { return id_; }
    // The encoding is checked here, so an invalid one fails on this call and not when the list is
    // made.
    TDinByteArray Value(int encoding) const override { return InEncoding(value_, encoding); }

private:
    int id_;
    QByteArray value_;
};

}  // namespace

std::shared_ptr<IExtendedProperties> MakeExtendedProperties(
    const QList<QPair<int, QByteArray>>& properties) {
    QList<ObjectRef> items;
    items.reserve(properties.size());
    for (const auto& [id, value] : properties) {
        items.append(std::make_shared<ExtendedProperty>(id, value));
    }
    return std::make_shared<ItemList<IExtendedProperties>>(std::move(items));
}

}  // namespace certservice
