#include "ServiceEnvironment.h"

#include "CertServiceError.h"

#include <openssl/provider.h>

#include <mutex>

namespace certservice {

namespace {

void LoadProvider(const char* name) {
    if (OSSL_PROVIDER_load(nullptr, name) == nullptr) {
        ThrowOpenSslError(QStringLiteral("Não foi possível carregar o provedor \"%1\" do OpenSSL.")
                              .arg(QLatin1String(name)));
    }
}

}  // namespace

void InitialiseOpenSsl() {
    // Loading "legacy" explicitly stops OpenSSL from loading "default" on its
    // own, so both are loaded; the providers stay for the whole process. A
    // failure leaves the flag unset, so the next call tries again.
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        LoadProvider("default");
        LoadProvider("legacy");
    });
}

}  // namespace certservice
