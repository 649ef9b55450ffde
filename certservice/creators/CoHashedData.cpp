#include "CertService.h"
#include "ServiceEnvironment.h"
#include "cms/HashedData.h"

namespace certservice {

std::shared_ptr<IHashedData> CoHashedData::Create() {
    InitialiseOpenSsl();
    return std::make_shared<cms::HashedData>();
}

}  // namespace certservice
