/*
 * Signs a code file in place: the checks and the signer come first, then the token login, and only
 * the signing itself runs inside RunWork.
 */
#include "CoreOnly.h"

#include "SignCode.h"

#include "ExclusiveRead.h"
#include "UseCaseSteps.h"

#include "CodeSigningSettings.h"
#include "Tokens.h"

using namespace certservice;

namespace commands {

SignCodeResult SignCode(const SignCodeRequest& request, Interaction& interaction) {
    CheckRegularFile(request.file);
    // Only the dates are tested: RefuseUnfitSigner would also turn away a code signing certificate
    // without non-repudiation.
    RefuseOutsideValidity(*request.signing.certificate);
    // Resolved once, so the signer and the result's timestamped flag follow the same list.
    const QStringList servers = TimestampServersOf(request.signing);
    const auto signer = SignerOf(request.signing, request.file, QDateTime::currentDateTime(), servers);
    const auto code = CoSignedCode::Create();
    code->SetFileName(request.file);
    code->SetDescription(CodeSigningDescription());
    code->SetDescriptionURL(CodeSigningDescriptionUrl());
    LogInToTokenOf(*request.signing.certificate);
    interaction.RunWork(QStringLiteral("Assinando \"%1\"…").arg(ShownName(request.file)), [&] { code->Sign(signer); });
    return {request.file, request.signing.certificate, !servers.isEmpty()};
}

}  // namespace commands
