#pragma once

// A fixed collection indexed from 1, filled once when the parent object
// hands it out.

#include "CertService.h"

#include <QList>

namespace certservice {

template <class CollectionInterface>
class ItemList final : public CollectionInterface {
public:
    explicit ItemList(QList<ObjectRef> items) : items_(std::move(items)) {}

    int Count() const override { return static_cast<int>(items_.size()); }

    ObjectRef Item(int index) const override {
        if (index < 1 || index > items_.size()) {
            throw CertServiceError(ErrorKind::NotFound, QStringLiteral("Índice fora da coleção: %1 (há %2 itens).")
                                       .arg(index)
                                       .arg(items_.size()));
        }
        return items_.at(index - 1);
    }

private:
    QList<ObjectRef> items_;
};

}  // namespace certservice
