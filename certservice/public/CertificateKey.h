#pragma once

// The kind of a certificate's public key, as a list or a script shows it.

#include "CertService.h"

#include <QString>

namespace certservice {

// "RSA 2048", "EC P-256", "Ed25519"; the algorithm's short name with its
// size in bits for another kind; empty for a certificate of no service.
QString KeyKindOf(const ICertificate2& certificate);

}  // namespace certservice
