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

#include "CodeSigningSettings.h"
#include "ExclusiveRead.h"
#include "SignerPreparation.h"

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
    const TCertificadoDoRepositorio chosen =
        ChooseCertificate(QStringLiteral("My"), StoreOpenMode::ReadOnly, arguments.Value(QStringLiteral("--cert")));
    return RunOverFiles(arguments.operands, output, [&](const QString& file) {
        // The service reads the file whole: a pipe or a device would hold it
        // for ever.
        commands::CheckRegularFile(file);
        const auto signedCode = CoSignedCode::Create();
        const auto signer = commands::PrepararSignatario(chosen.certificate, file, QDateTime::currentDateTime());
        signedCode->SetFileName(file);
        signedCode->SetDescription(CodeSigningDescription());
        signedCode->SetDescriptionURL(CodeSigningDescriptionUrl());
        signedCode->Sign(signer);
        FileResult result;
        result.lines << QStringLiteral("assinado por %1").arg(Named(*chosen.certificate));
        result.json = {{QStringLiteral("signer"), CertificateJson(*chosen.certificate)}};
        return result;
    });
}

int VerifyCode(const Arguments& arguments, Output& output) {
    return RunOverFiles(arguments.operands, output, [&](const QString& file) {
        // A file that cannot be opened, or is no regular file, is a failure
        // of input, told apart here from a signature that does not verify.
        commands::CheckRegularFile(file);
        const auto signedCode = CoSignedCode::Create();
        signedCode->SetFileName(file);
        std::shared_ptr<ICertificate2> signer;
        try {
            signedCode->Verify(false);
            signer = signedCode->Signer()->Certificate();
        } catch (const CertServiceError& error) {
            throw CheckFailed(error.message());
        }
        FileResult result;
        result.lines << QStringLiteral("assinatura de código válida, de %1").arg(Named(*signer));
        result.json = {{QStringLiteral("signer"), CertificateJson(*signer)}};
        return result;
    }, JobsOf(arguments));
}

}  // namespace cli
