#pragma once

// What a certificate file holds once read: its certificates in file order,
// each with the private key that goes with it, if the file carried one.

#include "OpenSslPtr.h"

#include <QByteArray>

#include <vector>

namespace certservice::storeio {

struct FoundCertificate {
    QByteArray der;
    EvpPkeyPtr privateKey;  // null when the file has no key for it
};

using FoundCertificates = std::vector<FoundCertificate>;

}  // namespace certservice::storeio
