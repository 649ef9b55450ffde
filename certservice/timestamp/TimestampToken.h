#pragma once

// An RFC 3161 time-stamp token (a SignedData of TSTInfo): what it says, and
// whether it says it of the given bytes and may be trusted. Shared by the
// check of a server's answer and the verification of a signature's
// timestamp years later.

#include "OpenSslPtr.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <memory>

namespace certservice {
class Certificate;
}

namespace certservice::timestamp {

struct TokenFacts {
    QDateTime time;  // genTime, UTC
    // The authority's certificate, carrying the token's other certificates
    // for its chain.
    std::shared_ptr<Certificate> authority;
    bool authorityInToken = false;  // else it came from the stores
    QByteArray nonce;  // its value, big-endian, no leading zeros; empty without one
};

// Reads a token and checks what it alone can show: a SignedData of TSTInfo,
// version 1, with one signer whose certificate it carries or the stores
// know; the signature over its signed attributes and the TSTInfo's digest;
// a signing-certificate (v1 or v2) naming that certificate; and an imprint,
// under SHA-1, SHA-256, SHA-384 or SHA-512, that is the digest of `stamped`.
// Throws CertServiceError whose message says what is wrong in a few words,
// for the caller to put in a sentence.
TokenFacts ReadTimestampToken(QByteArrayView token, QByteArrayView stamped);

// Why the authority may not be trusted for a timestamp of `time`, in a few
// words; empty when it may: its certificate has the critical timeStamping
// extended key usage (alone) and a chain to "Root" without problems at that
// time.
QString AuthorityProblem(const std::shared_ptr<Certificate>& authority, const QDateTime& time);

}  // namespace certservice::timestamp
