#pragma once

// The form an encrypted file or an envelope is written in: the window's
// Base64 text (lines ending in CR LF, no armour), PEM or the DER bytes.
// Reading needs no choice: the service tells the three apart by content.

#include "WholeFileWriter.h"

#include <functional>

namespace commands {

enum class MessageForm { Base64, Pem, Der };

// Writes through write what encryptTo makes, in form: encryptTo gets the
// service's Encoding value to ask for and the writer of its pieces.
void WriteInForm(MessageForm form, const std::function<void(int encoding, const certservice::PieceWriter& write)>& encryptTo,
                 const certservice::PieceWriter& write);

}  // namespace commands
