/*
 * Saves one certificate to a file, as a PFX under a newly asked password or as a plain
 * certificate, and removes a chosen certificate from its store.
 */
#include "CoreOnly.h"

#include "ExportCertificate.h"

#include "PasswordText.h"

using namespace certservice;

namespace commands {

std::optional<ExportCertificateResult> ExportCertificate(const ExportCertificateRequest& request,
                                                         Interaction& interaction) {
    QString password;
    // Set up while the password is still empty, so that it is wiped on every way out, an exception
    // from Save included.
    const WipeOnExit wipe(password);
    if (request.pfx) {
        SecretRequest question;
        question.title = QStringLiteral("Senha");
        question.prompt = QStringLiteral("Digite a senha do arquivo:");
        question.owner = request.output;
        question.newSecret = true;
        std::optional<QString> answer = interaction.AskSecret(question);
        if (!answer) {
            return std::nullopt;
        }
        password = std::move(*answer);
    }
    // Without a PFX no question was asked, and the password passed here is still empty.
    request.certificate->Save(request.output, password, request.pfx ? SaveAs::Pfx : SaveAs::Certificate,
                              IncludeOption::WholeChain);
    return ExportCertificateResult{request.output, request.pfx};
}

void RemoveCertificate(const SelectedCertificate& chosen) {
    chosen.store->Remove(chosen.certificate);
}

}  // namespace commands
