// Placeholder until the HashedData object lands; its author replaces this file.
#include "CertService.h"

namespace certservice {

std::shared_ptr<IHashedData> CoHashedData::Create() {
    throw CertServiceError(QStringLiteral("Operação ainda não disponível: CoHashedData."));
}

}  // namespace certservice
