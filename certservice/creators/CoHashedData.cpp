/*
 * Creates a new HashedData on each call; if StartService throws, none is made.
 */
#include "CertService.h"
#include "ServiceStart.h"
#include "cms/HashedData.h"

namespace certservice {

std::shared_ptr<IHashedData> CoHashedData::Create() {
    StartService();
    return std::make_shared<cms::HashedData>();
}

}  // namespace certservice
