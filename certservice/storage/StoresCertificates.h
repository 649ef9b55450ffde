#pragma once

// Every store's certificates as one OpenSSL stack, "My" first: where a
// signer is looked for when its message (a signed document, a timestamp
// token) does not carry its certificate.

#include "OpenSslPtr.h"

namespace certservice::storage {

// The rows that do not parse are left out; null only when the stack itself
// could not be made (out of memory), which the caller reports as its own
// failure.
X509StackPtr StoresCertificates();

}  // namespace certservice::storage
