#include "VerifyErrorFlags.h"

#include "CertService.h"

#include <openssl/x509_vfy.h>

#include <array>

namespace certservice {

namespace {

using namespace TrustStatus;

struct VerifyErrorFlags {
    int error;
    int flags;
};

// Every code of <openssl/x509_vfy.h>, in numeric order, with the nearest
// trust error flag. Codes about CRLs and OCSP can only arise from revocation
// checking, which the service never asks for; they mean "revocation not
// known" should it ever be switched on. Codes about internal failures (out of
// memory, invalid call) also make X509_verify_cert fail, and Build throws.
constexpr std::array kVerifyErrorFlags{
    VerifyErrorFlags{X509_V_ERR_UNSPECIFIED, InvalidExtension},
    VerifyErrorFlags{X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT, PartialChain},
    VerifyErrorFlags{X509_V_ERR_UNABLE_TO_GET_CRL, RevocationStatusUnknown},
    VerifyErrorFlags{X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE, NotSignatureValid},
    VerifyErrorFlags{X509_V_ERR_UNABLE_TO_DECRYPT_CRL_SIGNATURE, RevocationStatusUnknown},
    VerifyErrorFlags{X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY, NotSignatureValid},
    VerifyErrorFlags{X509_V_ERR_CERT_SIGNATURE_FAILURE, NotSignatureValid},
    VerifyErrorFlags{X509_V_ERR_CRL_SIGNATURE_FAILURE, RevocationStatusUnknown},
    VerifyErrorFlags{X509_V_ERR_CERT_NOT_YET_VALID, NotTimeValid},
    VerifyErrorFlags{X509_V_ERR_CERT_HAS_EXPIRED, NotTimeValid},
    VerifyErrorFlags{X509_V_ERR_CRL_NOT_YET_VALID, RevocationStatusUnknown},
    VerifyErrorFlags{X509_V_ERR_CRL_HAS_EXPIRED, RevocationStatusUnknown},
    VerifyErrorFlags{X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD, NotTimeValid},
    VerifyErrorFlags{X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD, NotTimeValid},
    VerifyErrorFlags{X509_V_ERR_ERROR_IN_CRL_LAST_UPDATE_FIELD, RevocationStatusUnknown},
    VerifyErrorFlags{X509_V_ERR_ERROR_IN_CRL_NEXT_UPDATE_FIELD, RevocationStatusUnknown},
    VerifyErrorFlags{X509_V_ERR_OUT_OF_MEM, InvalidExtension},
    VerifyErrorFlags{X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, UntrustedRoot},
    VerifyErrorFlags{X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, UntrustedRoot},
    VerifyErrorFlags{X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, PartialChain},
    VerifyErrorFlags{X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE, PartialChain},
    // More than the verifier's depth limit: the chain stops short of a root.
    VerifyErrorFlags{X509_V_ERR_CERT_CHAIN_TOO_LONG, PartialChain},
    VerifyErrorFlags{X509_V_ERR_CERT_REVOKED, Revoked},
    VerifyErrorFlags{X509_V_ERR_NO_ISSUER_PUBLIC_KEY, NotSignatureValid},
    VerifyErrorFlags{X509_V_ERR_PATH_LENGTH_EXCEEDED, InvalidBasicConstraints},
    VerifyErrorFlags{X509_V_ERR_INVALID_PURPOSE, NotValidForUsage},
    VerifyErrorFlags{X509_V_ERR_CERT_UNTRUSTED, UntrustedRoot},
    // Explicitly distrusted by trust settings: not a trust anchor.
    VerifyErrorFlags{X509_V_ERR_CERT_REJECTED, UntrustedRoot},
    // Issuer candidates that do not match: no issuer, so the chain stops.
    VerifyErrorFlags{X509_V_ERR_SUBJECT_ISSUER_MISMATCH, PartialChain},
    VerifyErrorFlags{X509_V_ERR_AKID_SKID_MISMATCH, PartialChain},
    VerifyErrorFlags{X509_V_ERR_AKID_ISSUER_SERIAL_MISMATCH, PartialChain},
    VerifyErrorFlags{X509_V_ERR_KEYUSAGE_NO_CERTSIGN, NotValidForUsage},
    VerifyErrorFlags{X509_V_ERR_UNABLE_TO_GET_CRL_ISSUER, RevocationStatusUnknown},
    VerifyErrorFlags{X509_V_ERR_UNHANDLED_CRITICAL_EXTENSION, InvalidExtension},
    VerifyErrorFlags{X509_V_ERR_KEYUSAGE_NO_CRL_SIGN, RevocationStatusUnknown},
    VerifyErrorFlags{X509_V_ERR_UNHANDLED_CRITICAL_CRL_EXTENSION, RevocationStatusUnknown},
    VerifyErrorFlags{X509_V_ERR_INVALID_NON_CA, InvalidBasicConstraints},
    VerifyErrorFlags{X509_V_ERR_PROXY_PATH_LENGTH_EXCEEDED, InvalidBasicConstraints},
    VerifyErrorFlags{X509_V_ERR_KEYUSAGE_NO_DIGITAL_SIGNATURE, NotValidForUsage},
    VerifyErrorFlags{X509_V_ERR_PROXY_CERTIFICATES_NOT_ALLOWED, InvalidExtension},
    VerifyErrorFlags{X509_V_ERR_INVALID_EXTENSION, InvalidExtension},
    VerifyErrorFlags{X509_V_ERR_INVALID_POLICY_EXTENSION, InvalidPolicyConstraints},
    VerifyErrorFlags{X509_V_ERR_NO_EXPLICIT_POLICY, InvalidPolicyConstraints},
    VerifyErrorFlags{X509_V_ERR_DIFFERENT_CRL_SCOPE, RevocationStatusUnknown},
    VerifyErrorFlags{X509_V_ERR_UNSUPPORTED_EXTENSION_FEATURE, InvalidExtension},
    // IP address and AS number resources (RFC 3779) wider than the issuer's.
    VerifyErrorFlags{X509_V_ERR_UNNESTED_RESOURCE, InvalidExtension},
    VerifyErrorFlags{X509_V_ERR_PERMITTED_VIOLATION,
                     InvalidNameConstraints | HasNotPermittedNameConstraint},
    VerifyErrorFlags{X509_V_ERR_EXCLUDED_VIOLATION,
                     InvalidNameConstraints | HasExcludedNameConstraint},
    // Subtrees with a minimum or maximum, which RFC 5280 forbids.
    VerifyErrorFlags{X509_V_ERR_SUBTREE_MINMAX,
                     InvalidNameConstraints | HasNotSupportedNameConstraint},
    VerifyErrorFlags{X509_V_ERR_APPLICATION_VERIFICATION, InvalidExtension},
    VerifyErrorFlags{X509_V_ERR_UNSUPPORTED_CONSTRAINT_TYPE,
                     InvalidNameConstraints | HasNotSupportedNameConstraint},
    VerifyErrorFlags{X509_V_ERR_UNSUPPORTED_CONSTRAINT_SYNTAX,
                     InvalidNameConstraints | HasNotSupportedNameConstraint},
    VerifyErrorFlags{X509_V_ERR_UNSUPPORTED_NAME_SYNTAX,
                     InvalidNameConstraints | HasNotSupportedNameConstraint},
    VerifyErrorFlags{X509_V_ERR_CRL_PATH_VALIDATION_ERROR, RevocationStatusUnknown},
    VerifyErrorFlags{X509_V_ERR_PATH_LOOP, Cyclic},
    // Suite B profile (never asked for here): the certificate does not suit
    // the use the profile demands.
    VerifyErrorFlags{X509_V_ERR_SUITE_B_INVALID_VERSION, NotValidForUsage},
    VerifyErrorFlags{X509_V_ERR_SUITE_B_INVALID_ALGORITHM, NotValidForUsage},
    VerifyErrorFlags{X509_V_ERR_SUITE_B_INVALID_CURVE, NotValidForUsage},
    VerifyErrorFlags{X509_V_ERR_SUITE_B_INVALID_SIGNATURE_ALGORITHM, NotValidForUsage},
    VerifyErrorFlags{X509_V_ERR_SUITE_B_LOS_NOT_ALLOWED, NotValidForUsage},
    VerifyErrorFlags{X509_V_ERR_SUITE_B_CANNOT_SIGN_P_384_WITH_P_256, NotValidForUsage},
    // Host, e-mail and address checks (never asked for here).
    VerifyErrorFlags{X509_V_ERR_HOSTNAME_MISMATCH, NotValidForUsage},
    VerifyErrorFlags{X509_V_ERR_EMAIL_MISMATCH, NotValidForUsage},
    VerifyErrorFlags{X509_V_ERR_IP_ADDRESS_MISMATCH, NotValidForUsage},
    VerifyErrorFlags{X509_V_ERR_DANE_NO_MATCH, UntrustedRoot},
    // Security level: a key or digest too weak makes the signature worthless.
    VerifyErrorFlags{X509_V_ERR_EE_KEY_TOO_SMALL, NotSignatureValid},
    VerifyErrorFlags{X509_V_ERR_CA_KEY_TOO_SMALL, NotSignatureValid},
    VerifyErrorFlags{X509_V_ERR_CA_MD_TOO_WEAK, NotSignatureValid},
    VerifyErrorFlags{X509_V_ERR_INVALID_CALL, InvalidExtension},
    VerifyErrorFlags{X509_V_ERR_STORE_LOOKUP, PartialChain},
    VerifyErrorFlags{X509_V_ERR_NO_VALID_SCTS, NotValidForUsage},
    VerifyErrorFlags{X509_V_ERR_PROXY_SUBJECT_NAME_VIOLATION, InvalidExtension},
    VerifyErrorFlags{X509_V_ERR_OCSP_VERIFY_NEEDED, RevocationStatusUnknown},
    VerifyErrorFlags{X509_V_ERR_OCSP_VERIFY_FAILED, RevocationStatusUnknown},
    VerifyErrorFlags{X509_V_ERR_OCSP_CERT_UNKNOWN, RevocationStatusUnknown},
    VerifyErrorFlags{X509_V_ERR_UNSUPPORTED_SIGNATURE_ALGORITHM, NotSignatureValid},
    VerifyErrorFlags{X509_V_ERR_SIGNATURE_ALGORITHM_MISMATCH, NotSignatureValid},
    VerifyErrorFlags{X509_V_ERR_SIGNATURE_ALGORITHM_INCONSISTENCY, NotSignatureValid},
    VerifyErrorFlags{X509_V_ERR_INVALID_CA, InvalidBasicConstraints},
    // The strict RFC 5280 checks below (X509_V_FLAG_X509_STRICT, not set by
    // the service): basic constraints and key usage that contradict each
    // other, and extensions missing, empty or wrongly critical.
    VerifyErrorFlags{X509_V_ERR_PATHLEN_INVALID_FOR_NON_CA, InvalidBasicConstraints},
    VerifyErrorFlags{X509_V_ERR_PATHLEN_WITHOUT_KU_KEY_CERT_SIGN, InvalidBasicConstraints},
    VerifyErrorFlags{X509_V_ERR_KU_KEY_CERT_SIGN_INVALID_FOR_NON_CA, InvalidBasicConstraints},
    VerifyErrorFlags{X509_V_ERR_ISSUER_NAME_EMPTY, InvalidExtension},
    VerifyErrorFlags{X509_V_ERR_SUBJECT_NAME_EMPTY, InvalidExtension},
    VerifyErrorFlags{X509_V_ERR_MISSING_AUTHORITY_KEY_IDENTIFIER, InvalidExtension},
    VerifyErrorFlags{X509_V_ERR_MISSING_SUBJECT_KEY_IDENTIFIER, InvalidExtension},
    VerifyErrorFlags{X509_V_ERR_EMPTY_SUBJECT_ALT_NAME, InvalidExtension},
    VerifyErrorFlags{X509_V_ERR_EMPTY_SUBJECT_SAN_NOT_CRITICAL, InvalidExtension},
    VerifyErrorFlags{X509_V_ERR_CA_BCONS_NOT_CRITICAL, InvalidBasicConstraints},
    VerifyErrorFlags{X509_V_ERR_AUTHORITY_KEY_IDENTIFIER_CRITICAL, InvalidExtension},
    VerifyErrorFlags{X509_V_ERR_SUBJECT_KEY_IDENTIFIER_CRITICAL, InvalidExtension},
    VerifyErrorFlags{X509_V_ERR_CA_CERT_MISSING_KEY_USAGE, InvalidExtension},
    VerifyErrorFlags{X509_V_ERR_EXTENSIONS_REQUIRE_VERSION_3, InvalidExtension},
    VerifyErrorFlags{X509_V_ERR_EC_KEY_EXPLICIT_PARAMS, InvalidExtension},
};

// The table holds each code from 1 to the last one once, in order, and none
// maps to silence: a code added to or left out of the list fails the build.
constexpr bool CoversEveryCodeInOrder() {
    for (std::size_t i = 0; i < kVerifyErrorFlags.size(); ++i) {
        if (kVerifyErrorFlags[i].error != static_cast<int>(i) + 1 ||
            kVerifyErrorFlags[i].flags == NoError) {
            return false;
        }
    }
    return true;
}
static_assert(kVerifyErrorFlags.size() == X509_V_ERR_EC_KEY_EXPLICIT_PARAMS);
static_assert(CoversEveryCodeInOrder());

}  // namespace

int TrustStatusForVerifyError(int verifyError) {
    if (verifyError == X509_V_OK) {
        return NoError;
    }
    if (verifyError >= 1 && verifyError <= static_cast<int>(kVerifyErrorFlags.size())) {
        return kVerifyErrorFlags[static_cast<std::size_t>(verifyError) - 1].flags;
    }
    return InvalidExtension;
}

}  // namespace certservice
