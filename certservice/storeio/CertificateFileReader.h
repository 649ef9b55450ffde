#pragma once

// Every kind of certificate file the store loads, found from what the
// content parses as, not the name: a DER or PEM certificate, a PKCS #7
// bundle in DER, PEM or plain Base64, a PKCS #12 file (DER, BER as NSS
// writes it, or plain Base64), and the serialized store (binary or plain
// Base64). Reads bytes only: no store, no database.

#include "FoundCertificate.h"

#include <QByteArrayView>
#include <QString>

namespace certservice::storeio {

// The certificates of the file in its order, with their keys. Throws
// CertServiceError naming the file: empty, of no known kind, damaged or
// truncated (each kind its own message), or the PFX errors of ReadPkcs12.
FoundCertificates ReadCertificateFile(QByteArrayView content, const QString& fileName,
                                      const QString& password);

}  // namespace certservice::storeio
