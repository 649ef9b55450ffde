#pragma once

#include "CertService.h"

#include <QList>
#include <QPair>

#include <memory>

namespace certservice {

// The extended properties the store keeps for a certificate, as
// (PropId, value bytes), in the given order.
std::shared_ptr<IExtendedProperties> MakeExtendedProperties(
    const QList<QPair<int, QByteArray>>& properties);

}  // namespace certservice
