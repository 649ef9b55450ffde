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

#include <cstddef>

namespace certservice::cms {

// Ours is kPbkdf2Iterations; other tools use fewer.
constexpr long kMaximumPbkdf2Iterations = 10'000'000;

// The rounds one file may ask for in all its derivations together. A file
// names as many derivations as it likes (a PFX one per key, a message one
// per recipient), each within the bound above, and a wrong password pays
// them all: twenty at the bound held an import for more than half a
// minute. Two derivations at the bound, a few seconds, are far more than
// any file a tool writes needs (ours ask one or two of 600,000 rounds).
constexpr long long kMaximumPbkdf2IterationsPerFile = 2LL * kMaximumPbkdf2Iterations;

// Throws CertServiceError when a password recipient of the parsed envelope
// derives its key otherwise than with PBKDF2 of at most
// kMaximumPbkdf2Iterations rounds, or when the derivations the decryption
// pays (one per distinct derivation, see DecryptWithPassword) ask more than
// kMaximumPbkdf2IterationsPerFile rounds together. A recipient whose
// derivation cannot be read passes: the decryption refuses it without
// deriving.
void RefuseCostlyPasswordDerivation(CMS_ContentInfo* envelope);

// Tries the password against the envelope's password recipients, once for
// each distinct derivation (salt, count, PRF) and key wrap: recipients that
// share them share the key the password gives, so a password that does not
// unwrap the first does not unwrap the others either, and a thousand
// recipients cost one derivation. True when one unwraps the content key.
bool DecryptWithPassword(CMS_ContentInfo* envelope, unsigned char* password, std::size_t length);

}  // namespace certservice::cms
