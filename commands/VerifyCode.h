#pragma once

// Verifying the code signature of a file: the signature, its timestamp and
// the signer's chain, as the service checks them.

#include "Interaction.h"

#include "CertService.h"

#include <QString>

#include <memory>

namespace commands {

struct VerifyCodeRequest {
    QString file;
};

struct VerifyCodeResult {
    std::shared_ptr<certservice::ICertificate2> signer;
    // nullptr for a signature without one.
    std::shared_ptr<certservice::ISignatureTimestamp> timestamp;
};

// Refuses what is no regular file (CertServiceError, a file that cannot be
// read), then verifies through interaction.RunWork ("Verificando a
// assinatura de "X"…"); a signature that does not verify, or a file without
// one, throws CheckFailure.
VerifyCodeResult VerifyCode(const VerifyCodeRequest& request, Interaction& interaction);

}  // namespace commands
