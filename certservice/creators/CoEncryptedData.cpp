// Placeholder until the EncryptedData object lands; its author replaces this file.
#include "CertService.h"

namespace certservice {

std::shared_ptr<IEncryptedData> CoEncryptedData::Create() {
    throw CertServiceError(QStringLiteral("Operação ainda não disponível: CoEncryptedData."));
}

}  // namespace certservice
