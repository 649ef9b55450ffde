#pragma once

// The certificates that go into a PFX beside the end certificate: the chain
// the stores can build for it ("Root" as trust anchors, "CA" as
// intermediates), whether or not it is valid today.

#include "OpenSslPtr.h"

#include <vector>

namespace certservice::storeio {

// The chain after the end certificate, issuer first, cut by the include
// option (IncludeOption). Throws CertServiceError for an unknown option.
std::vector<X509Ptr> ChainForExport(X509* certificate, int includeOption);

}  // namespace certservice::storeio
