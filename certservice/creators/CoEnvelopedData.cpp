/*
 * Creates a new EnvelopedData on each call; if StartService throws, none is made.
 */
#include "CertService.h"
#include "ServiceStart.h"
#include "cms/EnvelopedData.h"

namespace certservice {

std::shared_ptr<IEnvelopedData> CoEnvelopedData::Create() {
    StartService();
    return std::make_shared<cms::EnvelopedData>();
}

}  // namespace certservice
