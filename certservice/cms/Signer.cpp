/*
 * Keeps a signer's settings, with an attribute collection that exists from construction on.
 */
#include "Signer.h"

namespace certservice {

Signer::Signer() : attributes_(std::make_shared<Attributes>()) {}

void Signer::SetCertificate(const std::shared_ptr<ICertificate2>& certificate) {
    certificate_ = certificate;
}

void Signer::SetOptions(int options) {
    // A range test, so it relies on these two being the lowest and highest options; a refused
    // value leaves options_ unchanged.
    if (options < IncludeOption::ChainExceptRoot || options > IncludeOption::EndCertificateOnly) {
        throw CertServiceError(ErrorKind::UnsupportedChoice,
            QStringLiteral("Opção de inclusão de certificados inválida: %1.").arg(options));
    }
    options_ = options;
}

}  // namespace certservice
