/*
 * Routes the service's PIN requests and last-try questions to dialogs, which is captured by
 * reference and must outlive both hooks.
 */
#include "TokenPinPrompt.h"

#include "Dialogs.h"

#include "Tokens.h"

void InstallTokenPinPrompt(Dialogs& dialogs) {
    certservice::SetPinHook([&dialogs](const certservice::PinRequest& request) {
        return dialogs.Prompt(QStringLiteral("PIN do token"), request.Prompt(), true);
    });
    certservice::SetLastTryHook([&dialogs](const QString& question) { return dialogs.Confirm(question); });
}
