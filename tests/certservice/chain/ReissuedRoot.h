#pragma once

#include "OpenSslPtr.h"
#include "TestPki.h"

#include <QDateTime>
#include <QtGlobal>

#include <openssl/x509.h>

// The same root issued again, as real root lists carry it: the same subject
// and key, a new serial and the given validity, signed again with its own key.
inline testpki::Issued Reissued(const testpki::Issued& root, quint64 serial, const QDateTime& notBefore,
                                const QDateTime& notAfter) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(root.certificateDer.constData());
    const certservice::X509Ptr certificate(d2i_X509(nullptr, &bytes, root.certificateDer.size()));
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(root.privateKeyDer.constData());
    const certservice::EvpPkeyPtr key(d2i_AutoPrivateKey(nullptr, &keyBytes, root.privateKeyDer.size()));
    if (!certificate || !key || ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate.get()), serial) != 1 ||
        !ASN1_TIME_set(X509_getm_notBefore(certificate.get()), notBefore.toSecsSinceEpoch()) ||
        !ASN1_TIME_set(X509_getm_notAfter(certificate.get()), notAfter.toSecsSinceEpoch()) ||
        X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0) {
        qFatal("could not re-issue the root");
    }
    QByteArray der(i2d_X509(certificate.get(), nullptr), Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    if (der.isEmpty() || i2d_X509(certificate.get(), &out) != der.size()) {
        qFatal("could not encode the re-issued root");
    }
    return testpki::Issued{der, root.privateKeyDer};
}
