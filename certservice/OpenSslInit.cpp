#include "ServiceEnvironment.h"

#include "CertServiceError.h"
#include "OpenSslMemory.h"
#include <QtGlobal>

#include <openssl/provider.h>

#include <cstdlib>
#include <mutex>

namespace certservice {

namespace {

OSSL_PROVIDER* defaultProvider = nullptr;
OSSL_PROVIDER* legacyProvider = nullptr;

OSSL_PROVIDER* LoadProvider(const char* name) {
    OSSL_PROVIDER* provider = OSSL_PROVIDER_load(nullptr, name);
    if (provider == nullptr) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível carregar o provedor \"%1\" do OpenSSL.")
                              .arg(QLatin1String(name)));
    }
    return provider;
}

// Runs before OpenSSL's own clean-up at exit (handlers run in reverse order
// of registration, and OpenSSL registered its own when it started), so the
// providers' tables are freed like everything else and a leak checker sees
// only real leaks.
void UnloadProviders() {
    for (OSSL_PROVIDER** provider : {&legacyProvider, &defaultProvider}) {
        if (*provider != nullptr) {
            OSSL_PROVIDER_unload(*provider);
            *provider = nullptr;
        }
    }
}

}  // namespace

void InitialiseOpenSsl() {
    // Loading "legacy" explicitly stops OpenSSL from loading "default" on its
    // own, so both are loaded; the providers stay until the process exits.
    // A failure leaves the flag unset, so the next call tries again.
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        if (!OpenSslFreesAreWiped()) {
            // The log, a layer above, takes every Qt message of the process.
            qWarning().noquote()
                << QStringLiteral("O OpenSSL alocou memória antes de o programa trocar as suas funções de memória: "
                                  "os blocos que ele liberar não serão apagados.");
        }
        defaultProvider = LoadProvider("default");
        legacyProvider = LoadProvider("legacy");
        std::atexit(&UnloadProviders);
    });
}

}  // namespace certservice
