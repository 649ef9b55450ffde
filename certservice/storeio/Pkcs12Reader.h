#pragma once

// Reading a PKCS #12 (PFX) file: certificates in file order, each with its
// private key when the file holds one for it.

#include "FoundCertificate.h"

#include <QByteArrayView>
#include <QString>

namespace certservice::storeio {

// Opens modern (PBES2, AES) and legacy (RC2, 3DES, SHA-1 MAC) files, with a
// MAC or without. An empty password also opens files protected by an empty
// password or by none, in either encoding of the empty password. Throws
// CertServiceError: "A senha está incorreta." for a wrong password (a MAC
// that fails while the key does not decrypt either), and messages naming the
// file for a damaged one and for one whose iteration counts are beyond the
// bound (before any derivation pays them).
FoundCertificates ReadPkcs12(QByteArrayView der, const QString& fileName, const QString& password);

}  // namespace certservice::storeio
