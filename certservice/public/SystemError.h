#pragma once

// The system's reason for a failed call (an errno value), in the two forms a
// failure carries: a short Portuguese phrase for the message the user reads,
// and the C library's own text for CertServiceError::detail() and the log.

#include <QString>

namespace certservice {

// "permissão negada", "o disco está cheio", ...; empty for a value that has
// no phrase of its own.
QString SystemErrorReason(int error);

// The C library's text for the value (strerror).
QString SystemErrorText(int error);

}  // namespace certservice
