#pragma once

#include <QString>

#include <openssl/x509.h>

namespace certservice {

// The full name as certificate viewers show it: "CN=Ana, O=Chancela Teste, C=PT".
QString DistinguishedNameText(const X509_NAME* name);

}  // namespace certservice
