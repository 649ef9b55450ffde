#include "CertService.h"
#include "ServiceEnvironment.h"
#include "authenticode/SignedCode.h"

namespace certservice {

std::shared_ptr<ISignedCode> CoSignedCode::Create() {
    InitialiseOpenSsl();
    return std::make_shared<authenticode::SignedCode>();
}

}  // namespace certservice
