#pragma once

#include "CertService.h"

#include <openssl/x509.h>

#include <memory>

namespace certservice {

// The extended key usage extension of a certificate, read once.
std::shared_ptr<IExtendedKeyUsage> ReadExtendedKeyUsage(const X509* certificate);

}  // namespace certservice
