/*
 * Resolves an algorithm and key length to one cipher description by searching a constant table.
 * AcceptedCipher first rejects values outside the known ranges, then takes the algorithm's row
 * with that exact length or, for Maximum, its flagged row; a known pair with no row throws.
 * RequireAcceptedCipher runs the same search for callers that need only the check and drops the
 * result.
 */
#include "cms/CipherPolicy.h"

#include "AcceptedCiphers.h"
#include "CertService.h"

#include <array>

namespace certservice::cms {

namespace {

using namespace certservice::EncryptionAlgorithm;
namespace Len = certservice::KeyLength;

// Every accepted pair. The first row of an algorithm with the Maximum flag
// is what Maximum resolves to.
struct Row {
    CipherChoice choice;
    bool isMaximum;
};

// Each algorithm needs a row flagged true, or Maximum would be refused for it. DES and 3DES have
// more key bits than effective bits because one bit of each key byte is parity: 192 - 24 = 168.
constexpr std::array kAccepted{
    Row{{Rc2, Len::Bits40, 40, 40, "RC2-40-CBC"}, false},
    Row{{Rc2, Len::Bits56, 56, 56, nullptr}, false},
    Row{{Rc2, Len::Bits128, 128, 128, "RC2-CBC"}, true},
    Row{{Rc4, Len::Bits40, 40, 40, "RC4-40"}, false},
    Row{{Rc4, Len::Bits56, 56, 56, nullptr}, false},
    Row{{Rc4, Len::Bits128, 128, 128, "RC4"}, true},
    Row{{Des, Len::Bits56, 64, 56, "DES-CBC"}, true},
    Row{{TripleDes, Len::Bits192, 192, 168, "DES-EDE3-CBC"}, true},
    Row{{Aes, Len::Bits128, 128, 128, "AES-128-CBC"}, false},
    Row{{Aes, Len::Bits192, 192, 192, "AES-192-CBC"}, false},
    Row{{Aes, Len::Bits256, 256, 256, "AES-256-CBC"}, true},
};

int BitsOf(int keyLength) {
    switch (keyLength) {
    case Len::Bits40: return 40;
    case Len::Bits56: return 56;
    case Len::Bits128: return 128;
    case Len::Bits192: return 192;
    case Len::Bits256: return 256;
    default: return 0;
    }
}

}  // namespace

void RequireKnownAlgorithm(int algorithm) {
    if (algorithm < Rc2 || algorithm > Aes) {
        throw CertServiceError(ErrorKind::UnsupportedChoice, QStringLiteral("Algoritmo de cifra desconhecido (%1).").arg(algorithm));
    }
}

void RequireKnownKeyLength(int keyLength) {
    if (keyLength < Len::Maximum || keyLength > Len::Bits256) {
        throw CertServiceError(ErrorKind::UnsupportedChoice, QStringLiteral("Tamanho de chave desconhecido (%1).").arg(keyLength));
    }
}

QString AlgorithmDisplayName(int algorithm) {
    RequireKnownAlgorithm(algorithm);
    static const std::array<QString, 5> kNames{QStringLiteral("RC2"), QStringLiteral("RC4"),
                                               QStringLiteral("DES"), QStringLiteral("3DES"),
                                               QStringLiteral("AES")};
    // The value itself is the index, so kNames must follow the numeric order of the algorithm
    // constants; the check comes first because an unknown value would index outside the array.
    return kNames[static_cast<std::size_t>(algorithm)];
}

const CipherChoice& AcceptedCipher(int algorithm, int keyLength) {
    RequireKnownAlgorithm(algorithm);
    RequireKnownKeyLength(keyLength);
    for (const Row& row : kAccepted) {
        if (row.choice.algorithm != algorithm) {
            continue;
        }
        // For AES with Maximum, the 128 and 192 rows fail both tests and the 256 row is returned.
        // The reference points into the static table, so it stays valid after the call.
        if (row.choice.keyLength == keyLength || (keyLength == Len::Maximum && row.isMaximum)) {
            return row.choice;
        }
    }
    throw CertServiceError(ErrorKind::UnsupportedChoice, QStringLiteral("O algoritmo %1 não aceita chave de %2 bits.")
                               .arg(AlgorithmDisplayName(algorithm))
                               .arg(BitsOf(keyLength)));
}

}  // namespace certservice::cms

namespace certservice {

void RequireAcceptedCipher(int algorithm, int keyLength) {
    cms::AcceptedCipher(algorithm, keyLength);
}

}  // namespace certservice
