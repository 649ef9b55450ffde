/*
 * Creates a new Chain on each call, after StartService has run.
 */
#include "CertService.h"
#include "ServiceStart.h"
#include "chain/Chain.h"

namespace certservice {

std::shared_ptr<IChain2> CoChain::Create() {
    StartService();
    return std::make_shared<Chain>();
}

}  // namespace certservice
