#pragma once

// What each OpenSSL verification error means as the trust error flags of a
// chain position (TrustStatus).

namespace certservice {

// The TrustStatus flags for one X509_V_ERR_* code. Never 0 for an error: a
// code this table does not know (a newer OpenSSL) gives InvalidExtension, the
// flag for "this certificate has something the verifier does not accept".
int TrustStatusForVerifyError(int verifyError);

}  // namespace certservice
