#pragma once

// The extended key usages the program names: the one table behind the
// details' extension text, IEKU::Name and the certificate dialog's
// purposes, so that a usage reads the same wherever it is shown.

#include <QString>

namespace certservice {

// The usage's Portuguese name, or an empty string for one we do not name.
QString ExtendedKeyUsageName(const QString& dottedOid);

// Its EkuName (CertService.h); EkuName::Other for every usage without one.
int ExtendedKeyUsageEkuName(const QString& dottedOid);

}  // namespace certservice
