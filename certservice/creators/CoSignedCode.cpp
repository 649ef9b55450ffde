// Placeholder until the SignedCode object lands; its author replaces this file.
#include "CertService.h"

namespace certservice {

std::shared_ptr<ISignedCode> CoSignedCode::Create() {
    throw CertServiceError(QStringLiteral("Operação ainda não disponível: CoSignedCode."));
}

}  // namespace certservice
