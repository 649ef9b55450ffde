/*
 * Encodes an X509 to DER in two i2d_X509 passes, one for the length and one to write; null or
 * failure gives an empty array.
 */
#include "CertificateDer.h"

namespace certservice {

QByteArray CertificateDer(const X509* certificate) {
    const int length = certificate != nullptr ? i2d_X509(certificate, nullptr) : 0;
    if (length <= 0) {
        return {};
    }
    QByteArray der(length, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    if (i2d_X509(certificate, &out) != length) {
        return {};
    }
    return der;
}

}  // namespace certservice
