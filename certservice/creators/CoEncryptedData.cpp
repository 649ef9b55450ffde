#include "CertService.h"
#include "ServiceEnvironment.h"
#include "cms/EncryptedData.h"

namespace certservice {

std::shared_ptr<IEncryptedData> CoEncryptedData::Create() {
    InitialiseOpenSsl();
    return std::make_shared<cms::EncryptedData>();
}

}  // namespace certservice
