#include "TypedPassword.h"

#include <openssl/crypto.h>

TypedPassword::TypedPassword(std::optional<QString>&& answer) {
    if (answer) {
        text_ = std::move(*answer);
        answer.reset();
    }
}

TypedPassword::~TypedPassword() { WipeText(text_); }

void WipeText(QString& text) {
    if (!text.isEmpty()) {
        text.detach();
        OPENSSL_cleanse(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    }
    text.clear();
}
