#pragma once

// The values of the common extensions in Portuguese: key usage, extended key
// usage, basic constraints, alternative names, key identifiers, name
// constraints, CRL distribution points, authority and subject information
// access, certificate policies.

#include "TextLines.h"

#include <openssl/x509.h>

#include <optional>

namespace certservice {

// Nothing for an extension outside that list, or one whose value does not
// decode: the caller then shows it as OpenSSL does, or as bytes.
std::optional<TextLines> KnownExtensionLines(X509_EXTENSION* extension);

}  // namespace certservice
