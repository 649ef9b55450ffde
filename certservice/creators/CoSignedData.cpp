/*
 * Creates a new SignedData on each call, so callers share no message state.
 */
#include "CertService.h"
#include "ServiceStart.h"
#include "cms/SignedData.h"

namespace certservice {

std::shared_ptr<ISignedData> CoSignedData::Create() {
    StartService();
    return std::make_shared<SignedData>();
}

}  // namespace certservice
