#pragma once

// The cipher and key length of the encryption commands, by the names the
// window's menu shows.

#include <QStringList>

namespace cli {

struct Arguments;

struct CipherChoice {
    int algorithm = 0;  // certservice::EncryptionAlgorithm
    int keyLength = 0;  // certservice::KeyLength
};

// --algorithm aes|3des|des|rc2|rc4 (default aes) and --key-length
// max|40|56|128|192|256 (default max): AES-256 unless the user asks for
// less. Throws UsageError for a name not in the lists, and the service's
// CertServiceError (UnsupportedChoice, wrong usage) for a pair it does not
// accept.
CipherChoice CipherChoiceOf(const Arguments& arguments);

// The names each option takes, in that order (what the completion offers).
QStringList CipherAlgorithmNames();
QStringList KeyLengthNames();

}  // namespace cli
