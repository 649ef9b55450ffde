/*
 * Creates a new EncryptedData on each call; if StartService throws, none is made.
 */
#include "CertService.h"
#include "ServiceStart.h"
#include "cms/EncryptedData.h"

namespace certservice {

std::shared_ptr<IEncryptedData> CoEncryptedData::Create() {
    StartService();
    return std::make_shared<cms::EncryptedData>();
}

}  // namespace certservice
