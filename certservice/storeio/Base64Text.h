#pragma once

// Base64 text as the store's exports write it: 64-character lines, each
// ended by CR LF; and plain Base64 (no PEM armour) as files hold it.

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace certservice::storeio {

QByteArray Base64Lines(const QByteArray& bytes);

// The bytes of a text that is Base64 and nothing else, blanks and line
// breaks allowed anywhere; nullopt for any other text or an empty result.
std::optional<QByteArray> DecodedPlainBase64(QByteArrayView text);

}  // namespace certservice::storeio
