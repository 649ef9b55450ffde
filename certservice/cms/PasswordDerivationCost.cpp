/*
 * Bounds what a password-encrypted envelope may cost to open, then tries a password on it. Both
 * entry points walk the list that DistinctDerivations builds, so the rounds added up are those of
 * the recipients the decryption would try. RefuseCostlyPasswordDerivation reads the parsed fields
 * and derives nothing; DecryptWithPassword checks no bound itself, so the refusal has to come
 * first, on the same envelope.
 */
#include "cms/PasswordDerivationCost.h"

#include "CertServiceError.h"
#include "cms/PasswordRecipient.h"

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <QByteArray>
#include <QSet>

#include <memory>
#include <vector>

namespace certservice::cms {

namespace {

struct Pbkdf2ParamDeleter {
    void operator()(PBKDF2PARAM* parameters) const noexcept { PBKDF2PARAM_free(parameters); }
};

QString AlgorithmName(const ASN1_OBJECT* algorithm) {
    char name[128] = {};
    // The final 0 lets OpenSSL give the name it knows for the algorithm and fall back to the
    // dotted OID; a longer text is cut to 127 characters.
    OBJ_obj2txt(name, sizeof name, algorithm, 0);
    return QString::fromLatin1(name);
}

// Recipients with the same derivation, as its encoding: salt, count, key
// length and PRF.
QByteArray DerivationKey(const X509_ALGOR* derivation) {
    unsigned char* der = nullptr;
    // Given a null pointer, i2d allocates the buffer itself, which is why it is copied and then
    // released with OPENSSL_free.
    const int length = i2d_X509_ALGOR(derivation, &der);
    // An empty key means the encoding failed; DistinctDerivations then keeps the recipient instead
    // of taking it for a duplicate.
    if (length <= 0) {
        ERR_clear_error();
        return QByteArray();
    }
    QByteArray key(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    return key;
}

// The password recipients worth trying: the first of each derivation.
std::vector<CMS_RecipientInfo*> DistinctDerivations(CMS_ContentInfo* envelope) {
    std::vector<CMS_RecipientInfo*> distinct;
    QSet<QByteArray> seen;
    STACK_OF(CMS_RecipientInfo)* recipients = CMS_get0_RecipientInfos(envelope);
    for (int i = 0; i < sk_CMS_RecipientInfo_num(recipients); ++i) {
        CMS_RecipientInfo* recipient = sk_CMS_RecipientInfo_value(recipients, i);
        X509_ALGOR** derivation = KeyDerivationAlgorithm(recipient);
        if (derivation == nullptr) {
            continue;
        }
        // One without a derivation is refused without deriving: kept, it
        // costs nothing.
        const QByteArray key = *derivation != nullptr ? DerivationKey(*derivation) : QByteArray();
        // Two recipients with identical parameters are one entry; if only the salt differs, so
        // does the encoding, and both are kept and counted.
        if (!key.isEmpty() && seen.contains(key)) {
            continue;
        }
        seen.insert(key);
        distinct.push_back(recipient);
    }
    return distinct;
}

// The rounds of a derivation that passed RefuseCostlyDerivation.
long long RoundsOf(const X509_ALGOR& derivation) {
    const std::unique_ptr<PBKDF2PARAM, Pbkdf2ParamDeleter> parameters(static_cast<PBKDF2PARAM*>(
        ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), derivation.parameter)));
    int64_t iterations = 0;
    // Parameters that cannot be read add 0 rounds, in line with RefuseCostlyDerivation, which lets
    // them through.
    if (!parameters || ASN1_INTEGER_get_int64(&iterations, parameters->iter) != 1) {
        iterations = 0;
    }
    ERR_clear_error();
    return iterations;
}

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
    // The bound itself is accepted: 10,000,000 passes and 10,000,001 is refused. When the count
    // did not fit, iterations holds no usable number, so the message speaks of billions instead.
    if (!fits || iterations > kMaximumPbkdf2Iterations) {
        throw CertServiceError(ErrorKind::RefusedByPolicy, QStringLiteral("A mensagem pede %1 iterações para derivar a chave da senha, mais "
                                              "do que as %2 aceitas; ela não foi aberta.")
                                   .arg(fits ? QString::number(iterations) : QStringLiteral("bilhões de"))
                                   .arg(kMaximumPbkdf2Iterations));
    }
}

}  // namespace

void RefuseCostlyPasswordDerivation(CMS_ContentInfo* envelope) {
    // The decryption tries each distinct derivation in turn.
    long long total = 0;
    for (CMS_RecipientInfo* recipient : DistinctDerivations(envelope)) {
        // The slot is not null here, since DistinctDerivations leaves such recipients out; only
        // the algorithm in it may be absent.
        X509_ALGOR** derivation = KeyDerivationAlgorithm(recipient);
        if (*derivation == nullptr) {
            continue;
        }
        RefuseCostlyDerivation(**derivation);
        total += RoundsOf(**derivation);
        // Checked after each addition: two derivations of 10,000,000 make exactly 20,000,000 and
        // pass, and a third of even 1 round throws.
        if (total > kMaximumPbkdf2IterationsPerFile) {
            throw CertServiceError(ErrorKind::RefusedByPolicy,
                                   QStringLiteral("A mensagem pede mais de %1 iterações ao todo para derivar as chaves "
                                                  "da senha, uma para cada destinatário; ela não foi aberta.")
                                       .arg(kMaximumPbkdf2IterationsPerFile));
        }
    }
}

bool DecryptWithPassword(CMS_ContentInfo* envelope, unsigned char* password, std::size_t length) {
    for (CMS_RecipientInfo* recipient : DistinctDerivations(envelope)) {
        // OpenSSL only borrows the password.
        CMS_RecipientInfo_set0_password(recipient, password, static_cast<ossl_ssize_t>(length));
        const int opened = CMS_RecipientInfo_decrypt(envelope, recipient);
        // Taken back at once, so that the envelope keeps no pointer into the caller's buffer after
        // the call.
        CMS_RecipientInfo_set0_password(recipient, nullptr, 0);
        if (opened > 0) {
            // Recipients that failed before this one may have left errors in the queue, where a
            // later OpenSSL call's failure would be reported together with them.
            ERR_clear_error();
            return true;
        }
    }
    return false;
}

}  // namespace certservice::cms
