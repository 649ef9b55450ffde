#include "CertService.h"
#include "ServiceEnvironment.h"
#include "cms/Signer.h"

namespace certservice {

std::shared_ptr<ISigner2> CoSigner::Create() {
    InitialiseOpenSsl();
    return std::make_shared<Signer>();
}

}  // namespace certservice
