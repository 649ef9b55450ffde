#pragma once

// A password-encrypted message names its own PBKDF2 iteration count, and the
// decryption pays it before it can tell a wrong password: a crafted message
// asking billions of rounds would hold the program for hours. Counts beyond a
// generous bound are refused before any derivation.

#include <QByteArray>

namespace certservice::cms {

// Ours is kPbkdf2Iterations; other tools use fewer.
constexpr long kMaximumPbkdf2Iterations = 10'000'000;

// Throws CertServiceError when a PBKDF2 key derivation in the DER message
// asks for more than kMaximumPbkdf2Iterations rounds. A message without one
// passes; whether it is a valid message is for the decryption to find.
void RefuseCostlyPasswordDerivation(const QByteArray& der);

}  // namespace certservice::cms
