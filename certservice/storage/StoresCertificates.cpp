/*
 * Parses the DER of each store in kStoreNames order onto one stack; a certificate held by two
 * stores appears twice.
 */
#include "StoresCertificates.h"

#include "StoreAdmin.h"
#include "StoreNames.h"

#include <openssl/err.h>

namespace certservice::storage {

X509StackPtr StoresCertificates() {
    X509StackPtr certificates(sk_X509_new_null());
    if (!certificates) {
        return certificates;
    }
    for (const StoreName& store : kStoreNames) {
        for (const QByteArray& der : CertificatesInStore(store.name.toString())) {
            const auto* cursor = reinterpret_cast<const unsigned char*>(der.constData());
            X509Ptr certificate(d2i_X509(nullptr, &cursor, der.size()));
            if (certificate && sk_X509_push(certificates.get(), certificate.get()) > 0) {
                // The push took no reference of its own, so keeping ownership here would free a
                // certificate the stack still points to.
                certificate.release();
            }
        }
    }
    // A failed parse leaves errors queued on this thread, which a later OpenSSL check could
    // mistake for its own.
    ERR_clear_error();
    return certificates;
}

}  // namespace certservice::storage
