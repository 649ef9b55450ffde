#pragma once

// Signing code in place: an Authenticode signature written into the file
// (a PE image, a cabinet, a catalog or a script).

#include "Interaction.h"
#include "SigningChoice.h"

#include <QString>

namespace commands {

struct SignCodeRequest {
    QString file;  // signed in place
    SigningChoice signing;
};

struct SignCodeResult {
    QString file;
    std::shared_ptr<certservice::ICertificate2> signer;
    bool timestamped = false;
};

// Refuses what is no regular file (the service reads the file to its end:
// a pipe or a device would hold the command for ever), logs in to the
// certificate's token, then signs through interaction.RunWork ("Assinando
// "X"…"), with the description and address of chancela.conf. The service
// decides whether the certificate may sign code.
SignCodeResult SignCode(const SignCodeRequest& request, Interaction& interaction);

}  // namespace commands
