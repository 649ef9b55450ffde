#pragma once

// Base64 text as the store's exports write it: 64-character lines, each
// ended by CR LF.

#include <QByteArray>

namespace certservice::storeio {

QByteArray Base64Lines(const QByteArray& bytes);

}  // namespace certservice::storeio
