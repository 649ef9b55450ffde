/*
 * Holds three fixed tables that pair menu item names with service values, and one search that
 * turns the checked item into its value. Row order is part of the behaviour, since it decides both
 * precedence and fallback.
 */
#include "CoreOnly.h"

#include "AlgorithmChoices.h"

#include "CertService.h"

#include <array>

using namespace certservice;

namespace commands {
namespace {

// SHA512 is the fallback by being last; a row added after it would take over that role.
constexpr std::array kHash{
    AlgorithmChoice{u"SHA1", HashAlgorithm::Sha1},     AlgorithmChoice{u"MD2", HashAlgorithm::Md2},
    AlgorithmChoice{u"MD4", HashAlgorithm::Md4},       AlgorithmChoice{u"MD5", HashAlgorithm::Md5},
    AlgorithmChoice{u"SHA256", HashAlgorithm::Sha256}, AlgorithmChoice{u"SHA384", HashAlgorithm::Sha384},
    AlgorithmChoice{u"SHA512", HashAlgorithm::Sha512},
};

constexpr std::array kCipher{
    AlgorithmChoice{u"RC2", EncryptionAlgorithm::Rc2},
    AlgorithmChoice{u"RC4", EncryptionAlgorithm::Rc4},
    AlgorithmChoice{u"DES", EncryptionAlgorithm::Des},
    AlgorithmChoice{u"TripleDES", EncryptionAlgorithm::TripleDes},
    AlgorithmChoice{u"AES", EncryptionAlgorithm::Aes},
};

constexpr std::array kKeyLength{
    AlgorithmChoice{u"Maximo", KeyLength::Maximum}, AlgorithmChoice{u"Tam40", KeyLength::Bits40},
    AlgorithmChoice{u"Tam56", KeyLength::Bits56},   AlgorithmChoice{u"Tam128", KeyLength::Bits128},
    AlgorithmChoice{u"Tam192", KeyLength::Bits192}, AlgorithmChoice{u"Tam256", KeyLength::Bits256},
};

}  // namespace

// The spans view constant tables with static storage, so callers may keep them.
std::span<const AlgorithmChoice> HashChoices() { return kHash; }
std::span<const AlgorithmChoice> CipherChoices() { return kCipher; }
std::span<const AlgorithmChoice> KeyLengthChoices() { return kKeyLength; }

// testOrder needs at least one row, because the last is set apart as the fallback. If MD5 and
// SHA256 both report checked, HashChoices gives MD5, which comes earlier.
int ChosenValue(std::span<const AlgorithmChoice> testOrder, const std::function<bool(QStringView item)>& isChecked) {
    for (const AlgorithmChoice& choice : testOrder.first(testOrder.size() - 1)) {
        if (isChecked(choice.item)) {
            return choice.value;
        }
    }
    return testOrder.back().value;
}

}  // namespace commands
