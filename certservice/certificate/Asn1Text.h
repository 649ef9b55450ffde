#pragma once

// ASN.1 values turned into Qt text at the edge of the certificate object.

#include <QDateTime>
#include <QString>

#include <openssl/asn1.h>

namespace certservice {

// Any ASN.1 string type as Unicode (through UTF-8, so no character is lost);
// empty when the value is not a string.
QString TextOf(const ASN1_STRING* value);

// A time as a UTC date and time; invalid when the value is not one.
QDateTime UtcDateTimeOf(const ASN1_TIME* time);

// The dotted form of an OID ("2.5.29.15").
QString DottedOid(const ASN1_OBJECT* object);

}  // namespace certservice
