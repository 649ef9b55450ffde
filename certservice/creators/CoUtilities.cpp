/*
 * Creates a new Utilities on each call, after StartService has run.
 */
#include "CertService.h"
#include "ServiceStart.h"
#include "Utilities.h"

namespace certservice {

std::shared_ptr<IUtilities> CoUtilities::Create() {
    StartService();
    return std::make_shared<Utilities>();
}

}  // namespace certservice
