#pragma once

// Adding to or removing from "Root" is a trust decision: the user confirms
// it first, once per command, seeing each certificate's subject and SHA-1
// thumbprint.

#include "OpenSslPtr.h"

#include <QString>

#include <vector>

namespace certservice::storeio {

enum class RootChange { Add, Remove };

// True to go on. Asks through the confirm hook; without one the change is
// refused with an error, never made unasked.
bool ConfirmRootChange(RootChange change, const std::vector<const X509*>& certificates);

}  // namespace certservice::storeio
