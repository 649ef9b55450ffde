#include "ServiceStart.h"

#include "ServiceEnvironment.h"
#include "certificate/Certificate.h"
#include "storeio/CertificateSave.h"

namespace certservice {

void StartService() {
    InitialiseOpenSsl();
    Certificate::SetSaver(&storeio::SaveCertificate);
}

}  // namespace certservice
