#pragma once

// What a certificate is for, in Portuguese, as the general page lists it.

#include "CertService.h"

#include <QStringList>

namespace certservice {

// The extended key usages when the certificate has them; otherwise its key
// usages; a certificate with neither serves every purpose.
QStringList CertificatePurposes(const ICertificate2& certificate);

}  // namespace certservice
