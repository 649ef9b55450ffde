#pragma once

// The digest of a document's exact bytes.

#include "CertService.h"

#include <QString>

namespace commands {

// The digest of the content under the service's hash algorithm value, in
// lower-case hexadecimal as sha256sum prints it. The bytes are digested
// where they are: no copy of the document is made.
QString DigestOf(const certservice::ContentString& content, int algorithm);

}  // namespace commands
