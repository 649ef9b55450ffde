/*
 * Creates a new Store on each call, after StartService has run.
 */
#include "CertService.h"
#include "ServiceStart.h"
#include "storeio/Store.h"

namespace certservice {

std::shared_ptr<IStore3> CoStore::Create() {
    StartService();
    return std::make_shared<Store>();
}

}  // namespace certservice
