#pragma once

// The one table of content ciphers the service accepts: which key lengths
// each algorithm takes and what "Maximum" means for it. Encryption and
// envelopes both ask it; any other pair is refused with a Portuguese error.

#include <QString>

namespace certservice::cms {

struct CipherChoice {
    int algorithm = 0;      // EncryptionAlgorithm
    int keyLength = 0;      // KeyLength, never Maximum: the resolved length
    int keyBits = 0;        // bits of key material
    int effectiveBits = 0;  // what the cipher's strength is (3DES: 168)
    // OpenSSL's name for the cipher, or nullptr when OpenSSL has none for
    // that key length (RC2 and RC4 with 56 bits: see ShortKeyCipher.h).
    const char* opensslName = nullptr;
};

// The accepted pair, with Maximum resolved to the algorithm's longest key.
// Throws CertServiceError ("O algoritmo AES não aceita chave de 40 bits.")
// for a refused pair or an unknown value.
const CipherChoice& AcceptedCipher(int algorithm, int keyLength);

// "RC2", "RC4", "DES", "3DES", "AES"; throws for an unknown value.
QString AlgorithmDisplayName(int algorithm);

// Throws unless the value is one of EncryptionAlgorithm / KeyLength.
void RequireKnownAlgorithm(int algorithm);
void RequireKnownKeyLength(int keyLength);

}  // namespace certservice::cms
