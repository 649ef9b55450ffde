/*
 * Holds passwords as text and overwrites them, and the bytes they were decoded from, before
 * letting go.
 */
#include "CoreOnly.h"

#include "SecretText.h"

#include "PasswordText.h"

#include <openssl/crypto.h>

namespace cli {

void Wipe(QByteArray& bytes) {
    if (!bytes.isEmpty()) {
        bytes.detach();
        OPENSSL_cleanse(bytes.data(), static_cast<std::size_t>(bytes.size()));
    }
    bytes.clear();
}

void Wipe(QString& text) {
    commands::WipeText(text);
    text.clear();
}

SecretText SecretText::FromUtf8(QByteArray&& utf8) {
    SecretText secret;
    secret.text_ = QString::fromUtf8(utf8);
    Wipe(utf8);
    return secret;
}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
    if (this != &other) {
        // The old password is wiped before the new one takes its place; without the self check, a
        // move to itself would wipe the password.
        Wipe(text_);
        text_ = std::move(other.text_);
        other.text_ = QString();
    }
    return *this;
}

}  // namespace cli
