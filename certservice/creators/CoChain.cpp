#include "CertService.h"
#include "ServiceEnvironment.h"
#include "chain/Chain.h"

namespace certservice {

std::shared_ptr<IChain2> CoChain::Create() {
    InitialiseOpenSsl();
    return std::make_shared<Chain>();
}

}  // namespace certservice
