#include "CertService.h"
#include "ServiceEnvironment.h"
#include "Store.h"

namespace certservice {

std::shared_ptr<IStore3> CoStore::Create() {
    InitialiseOpenSsl();
    return std::make_shared<Store>();
}

}  // namespace certservice
