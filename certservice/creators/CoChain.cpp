// Placeholder until the Chain object lands; its author replaces this file.
#include "CertService.h"

namespace certservice {

std::shared_ptr<IChain2> CoChain::Create() {
    throw CertServiceError(QStringLiteral("Operação ainda não disponível: CoChain."));
}

}  // namespace certservice
