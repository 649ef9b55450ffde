/*
 * Turns the --algorithm and --key-length words into the service's numeric choices. One table for
 * each option serves both the lookup and the lists of names offered, so a name added to a table is
 * accepted and offered at once.
 */
#include "CoreOnly.h"

#include "CipherChoice.h"

#include "Arguments.h"
#include "ExitCode.h"

#include "AcceptedCiphers.h"
#include "CertService.h"

#include <utility>

using namespace certservice;

namespace cli {
namespace {

// Compares without regard to case, so "AES" finds "aes". Names are gathered during the search, so
// a miss has the full list for its message: "512" for --key-length is answered with
// "max|40|56|128|192|256".
template <std::size_t N>
int Lookup(const QString& option, const QString& given, const std::pair<const char*, int> (&table)[N]) {
    QStringList names;
    for (const auto& [name, value] : table) {
        if (given.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            return value;
        }
        names << QLatin1String(name);
    }
    throw UsageError(QStringLiteral("%1 espera %2, não \"%3\".").arg(option, names.join(QStringLiteral("|")), given));
}

// The order here is the order in the error message and in CipherAlgorithmNames.
constexpr std::pair<const char*, int> kAlgorithms[] = {
    {"aes", EncryptionAlgorithm::Aes}, {"3des", EncryptionAlgorithm::TripleDes}, {"des", EncryptionAlgorithm::Des},
    {"rc2", EncryptionAlgorithm::Rc2}, {"rc4", EncryptionAlgorithm::Rc4},
};
constexpr std::pair<const char*, int> kKeyLengths[] = {
    {"max", KeyLength::Maximum}, {"40", KeyLength::Bits40},   {"56", KeyLength::Bits56},
    {"128", KeyLength::Bits128}, {"192", KeyLength::Bits192}, {"256", KeyLength::Bits256},
};

template <std::size_t N>
QStringList NamesOf(const std::pair<const char*, int> (&table)[N]) {
    QStringList names;
    for (const auto& entry : table) {
        names << QLatin1String(entry.first);
    }
    return names;
}

}  // namespace

QStringList CipherAlgorithmNames() { return NamesOf(kAlgorithms); }
QStringList KeyLengthNames() { return NamesOf(kKeyLengths); }

// Each word is checked alone first, then the two as a pair, since two known names may still not go
// together. With neither option given, the pair is aes with max.
CipherChoice CipherChoiceOf(const Arguments& arguments) {
    CipherChoice choice;
    choice.algorithm = Lookup(QStringLiteral("--algorithm"), arguments.Value(QStringLiteral("--algorithm"), QStringLiteral("aes")),
                              kAlgorithms);
    choice.keyLength = Lookup(QStringLiteral("--key-length"), arguments.Value(QStringLiteral("--key-length"), QStringLiteral("max")),
                              kKeyLengths);
    // A pair that does not exist is wrong usage, refused before a password
    // is asked for or a file read.
    RequireAcceptedCipher(choice.algorithm, choice.keyLength);
    return choice;
}

}  // namespace cli
