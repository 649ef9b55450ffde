#pragma once

#include "CertService.h"

#include <openssl/x509.h>

#include <memory>

namespace certservice {

// Every extension of a certificate, in the certificate's order. Each item
// keeps its own copy of the extension, so it outlives the certificate.
std::shared_ptr<IExtensions> ReadExtensions(const X509* certificate);

}  // namespace certservice
