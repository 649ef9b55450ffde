#include "PasswordDerivationCost.h"

#include "CertServiceError.h"
#include "OpenSslPtr.h"

#include <openssl/err.h>
#include <openssl/x509.h>

namespace certservice::cms {

namespace {

struct Pbkdf2ParamDeleter {
    void operator()(PBKDF2PARAM* parameters) const noexcept { PBKDF2PARAM_free(parameters); }
};

// The DER of the PBKDF2 OID, 1.2.840.113549.1.5.12. In an enveloped
// message it stands in the password recipient's keyDerivationAlgorithm,
// whose parameters (PBKDF2-params) follow it.
constexpr char kPbkdf2Oid[] = "\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x05\x0C";
constexpr qsizetype kPbkdf2OidSize = sizeof kPbkdf2Oid - 1;

}  // namespace

void RefuseCostlyPasswordDerivation(const QByteArray& der) {
    for (qsizetype at = der.indexOf(QByteArrayView(kPbkdf2Oid, kPbkdf2OidSize)); at >= 0;
         at = der.indexOf(QByteArrayView(kPbkdf2Oid, kPbkdf2OidSize), at + 1)) {
        const qsizetype parametersAt = at + kPbkdf2OidSize;
        const auto* cursor = reinterpret_cast<const unsigned char*>(der.constData() + parametersAt);
        std::unique_ptr<PBKDF2PARAM, Pbkdf2ParamDeleter> parameters(
            d2i_PBKDF2PARAM(nullptr, &cursor, static_cast<long>(der.size() - parametersAt)));
        if (!parameters) {
            ERR_clear_error();
            continue;
        }
        // A count that does not even fit 64 bits is as costly as any.
        int64_t iterations = 0;
        const bool fits = ASN1_INTEGER_get_int64(&iterations, parameters->iter) == 1;
        ERR_clear_error();
        if (!fits || iterations > kMaximumPbkdf2Iterations) {
            throw CertServiceError(ErrorKind::RefusedByPolicy, QStringLiteral("A mensagem pede %1 iterações para derivar a chave da senha, mais "
                                                  "do que as %2 aceitas; ela não foi aberta.")
                                       .arg(fits ? QString::number(iterations) : QStringLiteral("bilhões de"))
                                       .arg(kMaximumPbkdf2Iterations));
        }
    }
}

}  // namespace certservice::cms
