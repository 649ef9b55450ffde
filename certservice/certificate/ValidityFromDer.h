#pragma once

// A certificate's validity read straight from its DER, without parsing the
// rest: decoding the whole certificate decodes its public key too, which is
// what a listing of many certificates cannot afford.

#include <QByteArray>
#include <QDateTime>

#include <optional>

namespace certservice {

struct Validity {
    QDateTime notBefore;  // UTC
    QDateTime notAfter;
};

// nullopt when the bytes are not laid out as a certificate's: the caller
// parses the whole certificate then, and gets its error.
std::optional<Validity> ValidityFromDer(const QByteArray& der);

}  // namespace certservice
