// Placeholder until the Signer object lands; its author replaces this file.
#include "CertService.h"

namespace certservice {

std::shared_ptr<ISigner2> CoSigner::Create() {
    throw CertServiceError(QStringLiteral("Operação ainda não disponível: CoSigner."));
}

}  // namespace certservice
