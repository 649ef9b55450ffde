#include "SecretPassword.h"

#include <openssl/crypto.h>

#include <cstring>

namespace certservice::storeio {

SecretPassword::SecretPassword(const QString& password) {
    // toUtf8 makes a fresh buffer with this one owner: copied out, then wiped.
    QByteArray utf8 = password.toUtf8();
    storage::SecretBytes bytes(static_cast<std::size_t>(utf8.size()) + 1);
    if (!utf8.isEmpty()) {
        std::memcpy(bytes.data(), utf8.constData(), static_cast<std::size_t>(utf8.size()));
        OPENSSL_cleanse(utf8.data(), static_cast<std::size_t>(utf8.size()));
    }
    bytes.data()[bytes.size() - 1] = 0;
    bytes_ = std::move(bytes);
}

}  // namespace certservice::storeio
