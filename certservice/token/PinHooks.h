#pragma once

// The hooks of Tokens.h as the token code calls them.

#include "Tokens.h"

namespace certservice::token {

std::optional<QString> AskPin(const PinRequest& request);
bool ConfirmLastTry();

}  // namespace certservice::token
