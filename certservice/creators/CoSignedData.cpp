#include "CertService.h"
#include "ServiceEnvironment.h"
#include "cms/SignedData.h"

namespace certservice {

std::shared_ptr<ISignedData> CoSignedData::Create() {
    InitialiseOpenSsl();
    return std::make_shared<SignedData>();
}

}  // namespace certservice
