#pragma once

// The extended properties a store keeps for every certificate it holds,
// computed from the certificate itself.

#include "OpenSslPtr.h"

#include <QByteArray>
#include <QList>
#include <QPair>

#include <cstddef>

namespace certservice {

// The digest of the bytes by `md`. Throws CertServiceError.
QByteArray DigestOf(const EVP_MD* md, const unsigned char* data, std::size_t size);
QByteArray DigestOf(const EVP_MD* md, const QByteArray& data);

// (PropId, value) in PropId order: SHA-1 and MD5 of the DER, the key
// identifier (the subject key identifier extension, else SHA-1 of the
// subjectPublicKey bits), MD5 of the subjectPublicKey bits.
QList<QPair<int, QByteArray>> StandardProperties(X509* certificate, const QByteArray& der);

}  // namespace certservice
