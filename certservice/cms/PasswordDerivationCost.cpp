/*
 * Bounds what opening a password-encrypted envelope can cost, by reading each password recipient's
 * key derivation from the parsed message. RefuseCostlyPasswordDerivation walks the recipients,
 * gets each algorithm slot from KeyDerivationAlgorithm and hands the filled ones to
 * RefuseCostlyDerivation, which throws or lets them pass. Nothing is derived or changed here, so
 * the check only helps when it runs before the decryption.
 */
#include "cms/PasswordDerivationCost.h"

#include "CertServiceError.h"
#include "cms/PasswordRecipient.h"

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <memory>

namespace certservice::cms {

namespace {

struct Pbkdf2ParamDeleter {
    void operator()(PBKDF2PARAM* parameters) const noexcept { PBKDF2PARAM_free(parameters); }
};

// Gives OpenSSL's name for a known algorithm and the dotted number for another; longer text is cut
// to fit the buffer.
QString AlgorithmName(const ASN1_OBJECT* algorithm) {
    char name[128] = {};
    OBJ_obj2txt(name, sizeof name, algorithm, 0);
    return QString::fromLatin1(name);
}

// The algorithm is settled first, because the parameters are then parsed as PBKDF2's. A count of
// exactly 10,000,000 passes; 10,000,001 is refused.
void RefuseCostlyDerivation(const X509_ALGOR& derivation) {
    if (OBJ_obj2nid(derivation.algorithm) != NID_id_pbkdf2) {
        throw CertServiceError(ErrorKind::RefusedByPolicy, QStringLiteral("A mensagem deriva a chave da senha com um algoritmo que não é aceito "
                                              "(%1), em vez de PBKDF2; ela não foi aberta.")
                                   .arg(AlgorithmName(derivation.algorithm)));
    }
    // The parameters as OpenSSL's PBKDF2 reads them when it derives.
    const std::unique_ptr<PBKDF2PARAM, Pbkdf2ParamDeleter> parameters(static_cast<PBKDF2PARAM*>(
        ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), derivation.parameter)));
    if (!parameters) {
        ERR_clear_error();
        return;
    }
    // A count that does not even fit 64 bits is as costly as any.
    int64_t iterations = 0;
    const bool fits = ASN1_INTEGER_get_int64(&iterations, parameters->iter) == 1;
    ERR_clear_error();
    if (!fits || iterations > kMaximumPbkdf2Iterations) {
        // Without a fit, iterations holds no usable number, so the text gets words instead of a
        // figure.
        throw CertServiceError(ErrorKind::RefusedByPolicy, QStringLiteral("A mensagem pede %1 iterações para derivar a chave da senha, mais "
                                              "do que as %2 aceitas; ela não foi aberta.")
                                   .arg(fits ? QString::number(iterations) : QStringLiteral("bilhões de"))
                                   .arg(kMaximumPbkdf2Iterations));
    }
}

}  // namespace

void RefuseCostlyPasswordDerivation(CMS_ContentInfo* envelope) {
    // The decryption tries every password recipient in turn.
    STACK_OF(CMS_RecipientInfo)* recipients = CMS_get0_RecipientInfos(envelope);
    for (int i = 0; i < sk_CMS_RecipientInfo_num(recipients); ++i) {
        X509_ALGOR** derivation = KeyDerivationAlgorithm(sk_CMS_RecipientInfo_value(recipients, i));
        // A null slot is a recipient of another kind; an empty one names no derivation.
        if (derivation != nullptr && *derivation != nullptr) {
            RefuseCostlyDerivation(**derivation);
        }
    }
}

}  // namespace certservice::cms
