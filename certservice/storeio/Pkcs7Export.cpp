#include "Pkcs7Export.h"

#include "CertServiceError.h"
#include "OpenSslPtr.h"

#include <openssl/pkcs7.h>

namespace certservice::storeio {

QByteArray WritePkcs7Bundle(const QList<QByteArray>& certificatesDer) {
    const QString failure = QStringLiteral("Não foi possível montar o pacote PKCS #7 dos certificados.");
    Pkcs7Ptr p7(PKCS7_new());
    if (!p7 || PKCS7_set_type(p7.get(), NID_pkcs7_signed) != 1 ||
        PKCS7_content_new(p7.get(), NID_pkcs7_data) != 1) {
        ThrowOpenSslError(failure);
    }
    for (const QByteArray& der : certificatesDer) {
        const auto* cursor = reinterpret_cast<const unsigned char*>(der.constData());
        X509Ptr certificate(d2i_X509(nullptr, &cursor, der.size()));
        // PKCS7_add_certificate takes a reference of its own.
        if (!certificate || PKCS7_add_certificate(p7.get(), certificate.get()) != 1) {
            ThrowOpenSslError(failure);
        }
    }
    unsigned char* out = nullptr;
    const int length = i2d_PKCS7(p7.get(), &out);
    const OpenSslBufferPtr<unsigned char> owned(out);
    if (length <= 0) {
        ThrowOpenSslError(failure);
    }
    return QByteArray(reinterpret_cast<const char*>(out), length);
}

}  // namespace certservice::storeio
