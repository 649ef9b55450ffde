/*
 * Hands a chain status to the certificate service's own text lookup.
 */
#include "CoreOnly.h"

#include "ChainStatusText.h"

#include "TrustStatusText.h"

namespace commands {

QString TextoDoStatus(int status) {
    return certservice::TrustStatusText(status);
}

}  // namespace commands
