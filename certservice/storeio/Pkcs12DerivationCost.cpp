/*
 * Adds up the key derivation work a PFX asks for and throws before that work is done.
 * RefuseCostlyPkcs12 goes over what is readable without a password, and SpendKeys covers keys that
 * appear once an encrypted part is open. Both feed one DerivationBudget, where each count is first
 * held to its own bound and then added to the running total by Add. Parameters that cannot be read
 * add nothing here; the reader that opens the file later deals with them.
 */
#include "Pkcs12DerivationCost.h"

#include "CertServiceError.h"
#include "OpenSslPtr.h"
#include "cms/PasswordDerivationCost.h"

#include <openssl/err.h>

#include <cstdint>
#include <optional>

namespace certservice::storeio {

namespace {

using cms::kMaximumPbkdf2Iterations;

// scrypt's work grows with N × r × p; this allows about what
// kMaximumPbkdf2Iterations rounds of PBKDF2 cost (a few seconds).
constexpr std::uint64_t kMaximumScryptWork = std::uint64_t{1} << 23;

using Pbe2ParamPtr = OpenSslPtr<PBE2PARAM, PBE2PARAM_free>;
using Pbkdf2ParamPtr = OpenSslPtr<PBKDF2PARAM, PBKDF2PARAM_free>;
using PbeParamPtr = OpenSslPtr<PBEPARAM, PBEPARAM_free>;
using ScryptParamsPtr = OpenSslPtr<SCRYPT_PARAMS, SCRYPT_PARAMS_free>;

// The parameters of an algorithm as the ASN.1 type OpenSSL reads them as;
// null when they are not that type (and OpenSSL then derives nothing).
template <class Ptr>
Ptr Unpacked(const ASN1_TYPE* parameters, const ASN1_ITEM* item) {
    if (parameters == nullptr || parameters->type != V_ASN1_SEQUENCE) {
        return Ptr();
    }
    // The unpacked structure is a new object owned by the returned pointer, apart from the
    // algorithm it came from.
    Ptr unpacked(static_cast<typename Ptr::element_type*>(ASN1_TYPE_unpack_sequence(item, parameters)));
    // A mismatch is an ordinary answer here, so its error must not stay queued and turn up in a
    // later, unrelated message.
    ERR_clear_error();
    return unpacked;
}

// Nullopt for a count that does not fit 64 bits: as costly as any.
std::optional<std::int64_t> CountOf(const ASN1_INTEGER* count) {
    std::int64_t value = 1;  // an absent count is one round
    if (count != nullptr && ASN1_INTEGER_get_int64(&value, count) != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    return value;
}

// Unlike CountOf, an absent value gives nullopt and not one, so a scrypt that lacks a factor is
// refused.
std::optional<std::uint64_t> UnsignedOf(const ASN1_INTEGER* value) {
    std::uint64_t result = 0;
    if (value == nullptr || ASN1_INTEGER_get_uint64(&result, value) != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    return result;
}

// The rounds of a count within the bound.
long long RefuseCount(const ASN1_INTEGER* count, const QString& fileName) {
    const std::optional<std::int64_t> rounds = CountOf(count);
    // A count equal to the bound is still accepted.
    if (rounds && *rounds <= kMaximumPbkdf2Iterations) {
        return *rounds;
    }
    throw CertServiceError(ErrorKind::RefusedByPolicy, QStringLiteral("O arquivo PFX \"%1\" pede %2 iterações para derivar uma chave da senha, "
                                          "mais do que as %3 aceitas; nada foi importado.")
                               .arg(fileName, rounds ? QString::number(*rounds) : QStringLiteral("bilhões de"),
                                    QString::number(kMaximumPbkdf2Iterations)));
}

// The work of a scrypt within the bound.
long long RefuseScrypt(const SCRYPT_PARAMS& parameters, const QString& fileName) {
    const auto n = UnsignedOf(parameters.costParameter);
    const auto r = UnsignedOf(parameters.blockSize);
    const auto p = UnsignedOf(parameters.parallelizationParameter);
    // A product that does not fit 64 bits is as costly as any.
    std::optional<std::uint64_t> work = 1;
    // N = 16384, r = 8, p = 1 gives 131072, well within the bound of 8388608. N = 1048576, r = 8,
    // p = 1 meets the bound exactly and passes; with p = 2 it is 16777216 and is refused. Once a
    // product overflows, work stays empty through the remaining factors.
    for (const auto& factor : {n, r, p}) {
        std::uint64_t product = 0;
        if (!work || !factor || __builtin_mul_overflow(*work, *factor, &product)) {
            work = std::nullopt;
        } else {
            work = product;
        }
    }
    if (work && *work <= kMaximumScryptWork) {
        return static_cast<long long>(*work);
    }
    throw CertServiceError(ErrorKind::RefusedByPolicy, QStringLiteral("O arquivo PFX \"%1\" pede uma derivação scrypt de custo %2 (N × r × p) "
                                          "para a chave da senha, mais do que os %3 aceitos; nada foi importado.")
                               .arg(fileName, work ? QString::number(*work) : QStringLiteral("acima de bilhões"),
                                    QString::number(kMaximumScryptWork)));
}

// Walks one level of bags and spends the algorithm of each encrypted key, going into nested bags
// by recursion. Certificates and unencrypted keys need no derivation and fall to the default case.
void SpendBags(const STACK_OF(PKCS12_SAFEBAG) * bags, DerivationBudget& budget, int depth) {
    // Depths 0 to 4 are walked, the same limit as TakeBags in the reader. The two must agree, or
    // keys could be decrypted at a depth that was not counted.
    if (depth > 4) {
        return;  // deeper nesting is refused as damaged when the bags are read
    }
    for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
        const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, i);
        switch (PKCS12_SAFEBAG_get_nid(bag)) {
        case NID_pkcs8ShroudedKeyBag: {
            const X509_ALGOR* algorithm = nullptr;
            // The algorithm is borrowed from the bag, so there is nothing to free.
            X509_SIG_get0(PKCS12_SAFEBAG_get0_pkcs8(bag), &algorithm, nullptr);
            budget.Spend(algorithm);
            break;
        }
        case NID_safeContentsBag:
            SpendBags(PKCS12_SAFEBAG_get0_safes(bag), budget, depth + 1);
            break;
        default:
            break;
        }
    }
}

}  // namespace

void DerivationBudget::SpendKeys(const STACK_OF(PKCS12_SAFEBAG) * bags) { SpendBags(bags, *this, 0); }

// The total lives as long as the budget object, so many keys that each pass their own bound can
// still be refused together. Reaching the file's bound exactly is allowed; the first round beyond
// it throws.
void DerivationBudget::Add(long long rounds) {
    spent_ += rounds;
    if (spent_ <= cms::kMaximumPbkdf2IterationsPerFile) {
        return;
    }
    throw CertServiceError(ErrorKind::RefusedByPolicy,
                           QStringLiteral("O arquivo PFX \"%1\" pede mais de %2 iterações ao todo para derivar as "
                                          "chaves da senha; nada foi importado.")
                               .arg(fileName_)
                               .arg(cms::kMaximumPbkdf2IterationsPerFile));
}

void DerivationBudget::SpendCount(const ASN1_INTEGER* count) { Add(RefuseCount(count, fileName_)); }

void DerivationBudget::Spend(const X509_ALGOR* algorithm) {
    const QString& fileName = fileName_;
    if (algorithm == nullptr) {
        return;
    }
    const ASN1_OBJECT* oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, algorithm);
    // PBES2 names its derivation function in a nested algorithm, while the older schemes keep the
    // count directly in their own parameters, hence the two paths.
    if (OBJ_obj2nid(oid) != NID_pbes2) {
        // The PBEs of PKCS #12 and PKCS #5 v1 share their parameters.
        if (const auto parameters = Unpacked<PbeParamPtr>(algorithm->parameter, ASN1_ITEM_rptr(PBEPARAM))) {
            Add(RefuseCount(parameters->iter, fileName));
        }
        return;
    }
    const auto pbes2 = Unpacked<Pbe2ParamPtr>(algorithm->parameter, ASN1_ITEM_rptr(PBE2PARAM));
    if (!pbes2 || pbes2->keyfunc == nullptr) {
        return;
    }
    switch (OBJ_obj2nid(pbes2->keyfunc->algorithm)) {
    case NID_id_pbkdf2:
        if (const auto pbkdf2 = Unpacked<Pbkdf2ParamPtr>(pbes2->keyfunc->parameter, ASN1_ITEM_rptr(PBKDF2PARAM))) {
            Add(RefuseCount(pbkdf2->iter, fileName));
        }
        break;
    case NID_id_scrypt:
        if (const auto scrypt = Unpacked<ScryptParamsPtr>(pbes2->keyfunc->parameter, ASN1_ITEM_rptr(SCRYPT_PARAMS))) {
            // Scrypt has no round count, so its work product is added to the same total as the
            // PBKDF2 rounds.
            Add(RefuseScrypt(*scrypt, fileName));
        }
        break;
    default:
        break;
    }
}

// Must run before the MAC is verified or a part is decrypted, since those calls carry out the
// derivations counted here.
void RefuseCostlyPkcs12(const PKCS12* p12, DerivationBudget& budget) {
    if (PKCS12_mac_present(p12)) {
        const ASN1_INTEGER* macCount = nullptr;
        // The count stays null when the file leaves it out, and CountOf then takes it as one
        // round.
        PKCS12_get0_mac(nullptr, nullptr, nullptr, &macCount, p12);
        budget.SpendCount(macCount);
    }
    // Contents that do not unpack give a null stack, for which the loop does not run. TakeContents
    // unpacks them again and reports the damage.
    const Pkcs7StackPtr safes(PKCS12_unpack_authsafes(p12));
    ERR_clear_error();
    for (int i = 0; i < sk_PKCS7_num(safes.get()); ++i) {
        PKCS7* safe = sk_PKCS7_value(safes.get(), i);
        switch (OBJ_obj2nid(safe->type)) {
        case NID_pkcs7_encrypted:
            if (safe->d.encrypted != nullptr && safe->d.encrypted->enc_data != nullptr) {
                // This covers the encryption of the part as a whole. The keys inside it cannot be
                // seen until it is decrypted.
                budget.Spend(safe->d.encrypted->enc_data->algorithm);
            }
            break;
        case NID_pkcs7_data: {
            const SafeBagStackPtr bags(PKCS12_unpack_p7data(safe));
            ERR_clear_error();
            SpendBags(bags.get(), budget, 0);
            break;
        }
        default:
            break;
        }
    }
}

}  // namespace certservice::storeio
