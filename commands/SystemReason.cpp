/*
 * Words an errno value for the user or for a detail text, both from certservice's error texts.
 */
#include "CoreOnly.h"

#include "SystemReason.h"

#include "SystemError.h"

namespace commands {

QString SystemReason(int error) {
    const QString reason = certservice::SystemErrorReason(error);
    return reason.isEmpty() ? certservice::SystemErrorText(error) : reason;
}

// For "rename" the result starts with "rename: ".
QString SystemDetail(const char* call, int error) {
    return QString::fromLatin1(call) + QStringLiteral(": ") + certservice::SystemErrorText(error);
}

}  // namespace commands
