#pragma once

// ICertificate2::Save: the certificate alone as DER, or a PFX with its
// private key and chain.

#include <QByteArray>
#include <QString>

namespace certservice {
class Certificate;
}

namespace certservice::storeio {

// PKCS #12 with OpenSSL 3's defaults (AES-256-CBC under PBKDF2, SHA-256
// MAC): the key, the certificate and the chain. Throws CertServiceError.
QByteArray WritePfx(const Certificate& certificate, const QString& password, int includeOption);

void SaveCertificate(const Certificate& certificate, const QString& fileName, const QString& password,
                     int saveAs, int includeOption);

}  // namespace certservice::storeio
