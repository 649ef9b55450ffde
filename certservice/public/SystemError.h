#pragma once

// The system's reason for a failed call (an errno value), in the two forms a
// failure carries: a short Portuguese phrase for the message the user reads,
// and the C library's own text for CertServiceError::detail() and the log.
// The one table of these phrases for the service, the command layer and the
// command-line tool.

#include <QString>

namespace certservice {

// "permissão negada", "o disco está cheio", ...; empty for a value that has
// no phrase of its own.
QString SystemErrorReason(int error);

// The C library's text for the value (strerror).
QString SystemErrorText(int error);

// The phrase for a message: SystemErrorReason, or the C library's text for
// a value that has no phrase.
QString SystemErrorPhrase(int error);

// "call: the C library's text", for CertServiceError::detail().
QString SystemErrorDetail(const char* call, int error);

}  // namespace certservice
