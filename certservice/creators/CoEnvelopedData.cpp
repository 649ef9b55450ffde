// Placeholder until the EnvelopedData object lands; its author replaces this file.
#include "CertService.h"

namespace certservice {

std::shared_ptr<IEnvelopedData> CoEnvelopedData::Create() {
    throw CertServiceError(QStringLiteral("Operação ainda não disponível: CoEnvelopedData."));
}

}  // namespace certservice
