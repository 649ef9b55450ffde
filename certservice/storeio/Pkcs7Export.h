#pragma once

// A PKCS #7 certificate bundle: a degenerate SignedData (no content, no
// signers) holding the certificates in the order given.

#include <QByteArray>
#include <QList>

namespace certservice::storeio {

// DER. Throws CertServiceError when a certificate does not parse.
QByteArray WritePkcs7Bundle(const QList<QByteArray>& certificatesDer);

}  // namespace certservice::storeio
