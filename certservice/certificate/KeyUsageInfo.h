#pragma once

#include "CertService.h"

#include <openssl/x509.h>

#include <memory>

namespace certservice {

// The key usage extension of a certificate, read once.
std::shared_ptr<IKeyUsage> ReadKeyUsage(const X509* certificate);

}  // namespace certservice
