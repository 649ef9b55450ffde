#include "CertService.h"
#include "ServiceEnvironment.h"
#include "Utilities.h"

namespace certservice {

std::shared_ptr<IUtilities> CoUtilities::Create() {
    InitialiseOpenSsl();
    return std::make_shared<Utilities>();
}

}  // namespace certservice
