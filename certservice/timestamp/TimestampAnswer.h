#pragma once

// A server's answer to a timestamp request (TimeStampResp), checked before
// its token is used.

#include "TimestampQuery.h"
#include "TimestampToken.h"

namespace certservice::timestamp {

struct GoodTimestamp {
    QByteArray token;  // the TimeStampToken exactly as the server sent it
    TokenFacts facts;
};

// Status granted, a token whose imprint is the query's digest of `stamped`
// and whose nonce is the query's, signed by the authority whose certificate
// it carries (asked for by certReq), trusted now. Throws CertServiceError
// whose message says what is wrong in a few words.
GoodTimestamp CheckTimestampAnswer(const QByteArray& answer, const TimestampQuery& query, QByteArrayView stamped);

}  // namespace certservice::timestamp
