// Placeholder until the SignedData object lands; its author replaces this file.
#include "CertService.h"

namespace certservice {

std::shared_ptr<ISignedData> CoSignedData::Create() {
    throw CertServiceError(QStringLiteral("Operação ainda não disponível: CoSignedData."));
}

}  // namespace certservice
