#include "CoreOnly.h"

#include "SignerSelection.h"

#include "ExitCode.h"
#include "Selection.h"

#include "SignerPreparation.h"
#include "SigningChoice.h"
#include "StoreNames.h"

#include "CertificateJson.h"

using namespace certservice;

namespace cli {
namespace {

QString RefusalText(commands::SignerRefusal refusal) {
    switch (refusal) {
    case commands::SignerRefusal::NoPrivateKey: return QStringLiteral("não tem chave privada");
    case commands::SignerRefusal::NoKeyUsage: return QStringLiteral("não tem a extensão de uso da chave");
    case commands::SignerRefusal::NoDigitalSignature: return QStringLiteral("não permite assinatura digital");
    case commands::SignerRefusal::NoNonRepudiation: return QStringLiteral("não permite não-repúdio");
    case commands::SignerRefusal::None: break;
    }
    return {};
}

}  // namespace

commands::SelectedCertificate ChooseSigner(const Arguments& arguments, Output& output, bool forDocuments) {
    if (!arguments.Has(QStringLiteral("--cert"))) {
        throw UsageError(QStringLiteral("Escolha o certificado de \"My\" com --cert N (a posição de `list My`) ou "
                                        "--cert IMPRESSÃO-DIGITAL."));
    }
    commands::SelectedCertificate chosen =
        ChooseCertificate(storage::kMyStore.toString(), StoreOpenMode::ReadOnly, arguments.Value(QStringLiteral("--cert")));
    if (forDocuments) {
        const commands::SignerRefusal refusal = commands::RefusalOf(*chosen.certificate);
        if (refusal != commands::SignerRefusal::None) {
            throw UsageError(QStringLiteral("O certificado %1 %2. Escolha outro certificado.")
                                 .arg(Named(*chosen.certificate), RefusalText(refusal)));
        }
    }
    // Before any file: every signature of the call would fail the same way.
    try {
        commands::RefuseOutsideValidity(*chosen.certificate);
    } catch (const CertServiceError& error) {
        throw UsageError(error.message());
    }
    if (const std::optional<QString> warning = commands::ExpiryWarning(*chosen.certificate)) {
        output.Message(*warning);
    }
    return chosen;
}

commands::SigningChoice ToolSigning(const std::shared_ptr<ICertificate2>& certificate, const Arguments& arguments,
                                    const QStringList& servers) {
    return {certificate, !arguments.Has(QStringLiteral("--signer-only")), servers};
}

}  // namespace cli
