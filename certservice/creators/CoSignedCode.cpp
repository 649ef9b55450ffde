/*
 * Creates a new SignedCode on each call, once StartService has returned without throwing.
 */
#include "CertService.h"
#include "ServiceStart.h"
#include "authenticode/SignedCode.h"

namespace certservice {

std::shared_ptr<ISignedCode> CoSignedCode::Create() {
    StartService();
    return std::make_shared<authenticode::SignedCode>();
}

}  // namespace certservice
