#include "CertService.h"
#include "ServiceEnvironment.h"
#include "cms/EnvelopedData.h"

namespace certservice {

std::shared_ptr<IEnvelopedData> CoEnvelopedData::Create() {
    InitialiseOpenSsl();
    return std::make_shared<cms::EnvelopedData>();
}

}  // namespace certservice
