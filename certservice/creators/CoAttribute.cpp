/*
 * Creates a new Attribute on each call, once StartService has succeeded.
 */
#include "CertService.h"
#include "ServiceStart.h"
#include "cms/Attribute.h"

namespace certservice {

std::shared_ptr<IAttribute> CoAttribute::Create() {
    StartService();
    return std::make_shared<Attribute>();
}

}  // namespace certservice
