#include "CoreOnly.h"

#include "VerifyCode.h"

#include "ExclusiveRead.h"
#include "UseCaseSteps.h"

using namespace certservice;

namespace commands {

VerifyCodeResult VerifyCode(const VerifyCodeRequest& request, Interaction& interaction) {
    CheckRegularFile(request.file);
    const auto code = CoSignedCode::Create();
    code->SetFileName(request.file);
    VerifyCodeResult result;
    interaction.RunWork(QStringLiteral("Verificando a assinatura de \"%1\"…").arg(ShownName(request.file)), [&] {
        try {
            code->Verify(false);
            result.signer = code->Signer()->Certificate();
            result.timestamp = code->Signer()->Timestamp();
        } catch (const CertServiceError& error) {
            // A file that cannot be read, is held by a writer or is no code
            // fails before any signature is looked at: not a failed check.
            if (error.kind() == ErrorKind::Input) {
                throw;
            }
            throw CheckFailure(error);
        }
    });
    return result;
}

}  // namespace commands
