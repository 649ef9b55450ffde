#pragma once

// The key derivation algorithm of a password recipient (RFC 3211), which
// OpenSSL reads and writes but offers no accessor for: the encryption has
// to replace the one OpenSSL writes (it leaves out the prf, so a reader
// derives with HMAC-SHA-1), and the decryption has to see the one it will
// pay for before it does.

#include <openssl/cms.h>
#include <openssl/x509.h>

namespace certservice::cms {

// Where the recipient keeps its keyDerivationAlgorithm (which may be
// absent: *slot is then nullptr). nullptr for a recipient that is no
// password recipient. Throws CertServiceError when this OpenSSL describes
// its structures otherwise.
X509_ALGOR** KeyDerivationAlgorithm(CMS_RecipientInfo* recipient);

}  // namespace certservice::cms
