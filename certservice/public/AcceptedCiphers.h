#pragma once

// Whether the service encrypts with a cipher and key length, asked before
// any work: a caller whose options name the two apart (the tool's
// --algorithm and --key-length) can refuse a pair that does not exist
// before it asks for a password or reads a file.

namespace certservice {

// Returns when encryption and envelopes accept the pair (Maximum included);
// throws CertServiceError of kind UnsupportedChoice, with the message they
// would give ("O algoritmo DES não aceita chave de 256 bits."), when not.
void RequireAcceptedCipher(int algorithm, int keyLength);

}  // namespace certservice
