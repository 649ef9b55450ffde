#pragma once

// Which certificates a signer puts into its message (IncludeOption): its own
// only, its chain without the root, or the whole chain. The chain is found
// among the certificates of "CA" and "Root" by issuer and signature alone:
// what goes into a message does not depend on whether the chain is trusted.

#include "OpenSslPtr.h"

namespace certservice {

// The signer's certificate first, then each issuer found. Throws
// CertServiceError when a store cannot be read.
X509StackPtr IncludedCertificates(X509* signerCertificate, int includeOption);

}  // namespace certservice
