#pragma once

#include <QString>

#include <openssl/asn1.h>

namespace certservice {

// The Portuguese name of a certificate extension; OpenSSL's long name for
// those this program does not name; the dotted OID when nobody knows it.
QString ExtensionFriendlyName(const ASN1_OBJECT* object);

}  // namespace certservice
