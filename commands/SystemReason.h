#pragma once

// The system's reason for a failed file operation, in Portuguese, for the
// messages the user reads; the C library's own text goes to detail().

#include <QString>

namespace commands {

// A short Portuguese phrase for errno value error ("permissão negada",
// "o disco está cheio", ...); the C library's text for a value it does not
// know.
QString SystemReason(int error);

// The C library's own text for errno value error, for CertServiceError's
// detail().
QString SystemDetail(const char* call, int error);

}  // namespace commands
