/*
 * Initialises OpenSSL, then registers the certificate saver and the token key source; a repeated
 * call registers the same two again.
 */
#include "ServiceStart.h"

#include "ServiceEnvironment.h"
#include "certificate/Certificate.h"
#include "keys/PrivateKey.h"
#include "storeio/CertificateSave.h"
#include "token/TokenKeys.h"

namespace certservice {

void StartService() {
    InitialiseOpenSsl();
    Certificate::SetSaver(&storeio::SaveCertificate);
    // Static because its address is handed on and must stay valid after this function returns.
    static const token::TokenKeys tokens;
    keys::SetTokenKeySource(&tokens);
}

}  // namespace certservice
