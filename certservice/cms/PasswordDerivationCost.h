#pragma once

// A password-encrypted message names its own key derivation and its cost,
// and the decryption pays that cost before it can tell a wrong password: a
// crafted message asking billions of rounds would hold the program for
// hours. What the decryption will run is read from the parsed message, the
// very fields it derives from, and refused before any derivation when it is
// not PBKDF2 (OpenSSL would also run PKCS #12's and PBES1's derivations, or
// scrypt inside PBES2, at whatever cost they name) or asks for more rounds
// than a generous bound.

#include <openssl/cms.h>

namespace certservice::cms {

// Ours is kPbkdf2Iterations; other tools use fewer.
constexpr long kMaximumPbkdf2Iterations = 10'000'000;

// Throws CertServiceError when a password recipient of the parsed envelope
// derives its key otherwise than with PBKDF2 of at most
// kMaximumPbkdf2Iterations rounds. A recipient whose derivation cannot be
// read passes: the decryption refuses it without deriving.
void RefuseCostlyPasswordDerivation(CMS_ContentInfo* envelope);

}  // namespace certservice::cms
