// Placeholder until the Attribute object lands; its author replaces this file.
#include "CertService.h"

namespace certservice {

std::shared_ptr<IAttribute> CoAttribute::Create() {
    throw CertServiceError(QStringLiteral("Operação ainda não disponível: CoAttribute."));
}

}  // namespace certservice
