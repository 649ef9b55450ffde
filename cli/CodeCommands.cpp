// Signing code in place and verifying a code signature, through the
// service's SignedCode.

#include "CoreOnly.h"

#include "Arguments.h"
#include "Batch.h"
#include "CertificateJson.h"
#include "ExitCode.h"
#include "Handlers.h"
#include "Output.h"
#include "Selection.h"
#include "SigningBatch.h"
#include "TimestampOptions.h"

#include "CodeSigningSettings.h"
#include "ExclusiveRead.h"
#include "SignerPreparation.h"
#include "TimestampText.h"

#include <QDateTime>

using namespace certservice;

namespace cli {

int SignCode(const Arguments& arguments, Output& output) {
    if (!arguments.Has(QStringLiteral("--cert"))) {
        throw UsageError(QStringLiteral("Escolha o certificado de \"My\" com --cert N (a posição de `list My`) ou "
                                        "--cert IMPRESSÃO-DIGITAL."));
    }
    // No signing test here, as in the window: the service decides whether
    // the certificate may sign code.
    const commands::SelectedCertificate chosen =
        ChooseCertificate(QStringLiteral("My"), StoreOpenMode::ReadOnly, arguments.Value(QStringLiteral("--cert")));
    const int jobs = JobsOf(arguments);
    const QStringList servers = TimestampServers(arguments);
    // Signed in place: the same file named twice takes turns.
    const SigningBatch batch(chosen.certificate, jobs, arguments.operands);
    // Made here, once: the workers do not share the chosen certificate.
    const QString signerName = Named(*chosen.certificate);
    const QJsonObject signerJson = CertificateJson(*chosen.certificate);
    return RunOverFiles(arguments.operands, output, [&](const QString& file) {
        // The service reads the file whole: a pipe or a device would hold it
        // for ever.
        commands::CheckRegularFile(file);
        const auto signedCode = CoSignedCode::Create();
        const auto signer = commands::PrepararSignatario(batch.Certificate(), file, QDateTime::currentDateTime());
        signer->SetTimestampServers(servers);
        signedCode->SetFileName(file);
        signedCode->SetDescription(CodeSigningDescription());
        signedCode->SetDescriptionURL(CodeSigningDescriptionUrl());
        signedCode->Sign(signer);
        FileResult result;
        result.lines << QStringLiteral("assinado por %1%2")
                            .arg(signerName, servers.isEmpty() ? QString() : QStringLiteral(", com carimbo do tempo"));
        result.json = {{QStringLiteral("signer"), signerJson}, {QStringLiteral("timestamped"), !servers.isEmpty()}};
        return result;
    }, batch.Jobs());
}

int VerifyCode(const Arguments& arguments, Output& output) {
    return RunOverFiles(arguments.operands, output, [&](const QString& file) {
        // A file that cannot be opened, or is no regular file, is a failure
        // of input, told apart here from a signature that does not verify.
        commands::CheckRegularFile(file);
        const auto signedCode = CoSignedCode::Create();
        signedCode->SetFileName(file);
        std::shared_ptr<ICertificate2> signer;
        std::shared_ptr<ISignatureTimestamp> timestamp;
        try {
            signedCode->Verify(false);
            signer = signedCode->Signer()->Certificate();
            timestamp = signedCode->Signer()->Timestamp();
        } catch (const CertServiceError& error) {
            throw CheckFailed(error.message());
        }
        FileResult result;
        result.lines << QStringLiteral("assinatura de código válida, de %1").arg(Named(*signer));
        result.json = {{QStringLiteral("signer"), CertificateJson(*signer)}};
        if (timestamp) {
            result.lines << QStringLiteral("  carimbo do tempo: %1").arg(commands::TimestampText(*timestamp));
            result.json.insert(QStringLiteral("timestamp"), TimestampJson(*timestamp));
        }
        return result;
    }, JobsOf(arguments));
}

}  // namespace cli
