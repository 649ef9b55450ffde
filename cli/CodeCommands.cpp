// Signing code in place and verifying a code signature: the options make
// the request of the window's use cases (commands/SignCode.h,
// commands/VerifyCode.h), their results become lines and JSON.

#include "CoreOnly.h"

#include "Arguments.h"
#include "Batch.h"
#include "CertificateJson.h"
#include "ExitCode.h"
#include "Handlers.h"
#include "Output.h"
#include "Selection.h"
#include "SignerSelection.h"
#include "SigningBatch.h"
#include "StoreNames.h"
#include "TimestampOptions.h"
#include "ToolInteraction.h"

#include "SignCode.h"
#include "TimestampText.h"
#include "UseCaseSteps.h"
#include "VerifyCode.h"

using namespace certservice;

namespace cli {

int SignCode(const Arguments& arguments, Output& output) {
    // No signing test here, as in the window: the service decides whether
    // the certificate may sign code.
    const commands::SelectedCertificate chosen = ChooseSigner(arguments, output, false);
    const int jobs = JobsOf(arguments);
    const QStringList servers = TimestampServers(arguments);
    // Signed in place: the same file named twice takes turns.
    const SigningBatch batch(chosen.certificate, jobs, arguments.operands);
    // Made here, once: the workers do not share the chosen certificate.
    const QString signerName = Named(*chosen.certificate);
    const QJsonObject signerJson = CertificateJson(*chosen.certificate);
    return RunOverFiles(arguments.operands, output, [&](const QString& file) {
        const commands::SignCodeResult signedCode =
            commands::SignCode({file, ToolSigning(batch.Certificate(), arguments, servers)}, CommandInteraction());
        FileResult result;
        result.lines << QStringLiteral("assinado por %1%2")
                            .arg(signerName, signedCode.timestamped ? QStringLiteral(", com carimbo do tempo") : QString());
        result.json = {{QStringLiteral("signer"), signerJson}, {QStringLiteral("timestamped"), signedCode.timestamped}};
        return result;
    }, batch.Jobs());
}

int VerifyCode(const Arguments& arguments, Output& output) {
    return RunOverFiles(arguments.operands, output, [&](const QString& file) {
        // A file that cannot be opened, or is no regular file, is a failure
        // of input, told apart here from a signature that does not verify.
        commands::VerifyCodeResult verified;
        try {
            verified = commands::VerifyCode({file}, CommandInteraction());
        } catch (const commands::CheckFailure& failure) {
            throw CheckFailed(failure.message(), OutcomeOf(failure.kind()).code);
        }
        FileResult result;
        result.lines << QStringLiteral("assinatura de código válida, de %1").arg(Named(*verified.signer));
        result.json = {{QStringLiteral("signer"), CertificateJson(*verified.signer)}};
        if (verified.timestamp) {
            result.lines << QStringLiteral("  carimbo do tempo: %1").arg(Visible(commands::TimestampText(*verified.timestamp)));
            result.json.insert(QStringLiteral("timestamp"), TimestampJson(*verified.timestamp));
            // A timestamp that vouches for nothing fails the check.
            if (!verified.timestamp->IsTrusted()) {
                result.code = kCheckFailed;
                result.problem = QStringLiteral("o carimbo do tempo da assinatura não é confiável.");
            }
        }
        return result;
    }, JobsOf(arguments));
}

}  // namespace cli
