#include "CertService.h"
#include "cms/Attribute.h"

namespace certservice {

std::shared_ptr<IAttribute> CoAttribute::Create() { return std::make_shared<Attribute>(); }

}  // namespace certservice
