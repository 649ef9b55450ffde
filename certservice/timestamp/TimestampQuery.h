#pragma once

// An RFC 3161 request: the SHA-256 imprint of what is stamped, a fresh
// random nonce, and certReq, so the authority's certificate comes with its
// answer.

#include <QByteArray>
#include <QByteArrayView>

namespace certservice::timestamp {

struct TimestampQuery {
    QByteArray der;     // TimeStampReq
    QByteArray digest;  // SHA-256 of what is stamped
    QByteArray nonce;   // the nonce's value, big-endian, without leading zeros
};

// Throws CertServiceError.
TimestampQuery MakeTimestampQuery(QByteArrayView stamped);

}  // namespace certservice::timestamp
