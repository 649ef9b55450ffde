#pragma once

// A parsed certificate back in DER, for the service's layers that hold an
// OpenSSL X509 and need its bytes (to compare, store or hash them).

#include <QByteArray>

#include <openssl/x509.h>

namespace certservice {

// Empty when OpenSSL cannot encode it (out of memory, a damaged object):
// each caller says what that means for its work.
QByteArray CertificateDer(const X509* certificate);

}  // namespace certservice
