#pragma once

// Logging in to a token for the current command: the PIN asked once per
// command and token through the hooks of Tokens.h, never a try spent
// behind the user's back. A locked PIN is named and no login is tried;
// before the final try the user confirms; a PIN pad logs in without a
// prompt; a wrong PIN says so, and how many tries remain where the token
// tells.

#include "TokenRegistry.h"

namespace certservice::token {

// The caller holds the token lock and a hold. Throws CertServiceError.
SlotLogin& LogIn(LoadedModule& module, PKCS11_SLOT* slot);

// "O token "LABEL" (SLOT) não está presente: ..."; place as
// TokenPlaceText gives it.
[[noreturn]] void ThrowTokenAbsent(const QString& place);

}  // namespace certservice::token
