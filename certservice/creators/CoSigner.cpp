/*
 * Creates a new Signer on each call, with its own attribute collection.
 */
#include "CertService.h"
#include "ServiceStart.h"
#include "cms/Signer.h"

namespace certservice {

std::shared_ptr<ISigner2> CoSigner::Create() {
    StartService();
    return std::make_shared<Signer>();
}

}  // namespace certservice
