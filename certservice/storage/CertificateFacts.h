#pragma once

// What the store computes from a certificate when it is added: the
// thumbprint it is known by, the hash that ties it to a private key, and the
// extended properties kept beside it.

#include "OpenSslPtr.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace certservice::storage {

struct PreparedCertificate {
    X509Ptr x509;
    QByteArray der;            // exactly the bytes given
    QString subjectSimpleName;  // GetInfo(0), kept so listing needs no parse
    QByteArray sha1;           // the thumbprint
    QByteArray publicKeyHash;  // SHA-256 of the DER SubjectPublicKeyInfo
    // (PropId, value) in PropId order: SHA-1 and MD5 of the DER, the key
    // identifier, MD5 of the subjectPublicKey bits.
    QList<QPair<int, QByteArray>> properties;
};

// Parses and checks a DER certificate (the whole input must be one
// certificate). Throws CertServiceError.
PreparedCertificate PrepareCertificate(const QByteArray& der);

// The hash a private key is stored under for this certificate's public key.
QByteArray PublicKeyHash(const X509* certificate);

}  // namespace certservice::storage
