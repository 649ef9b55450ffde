#include "CoreOnly.h"

#include "PasswordText.h"

#include <openssl/crypto.h>

namespace commands {

void WipeText(QString& text) noexcept {
    if (text.isEmpty()) {
        return;
    }
    // data() detaches a text that is not its buffer's only owner, which
    // can fail for want of memory; the text is then given up instead.
    try {
        OPENSSL_cleanse(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
    } catch (...) {
        text = QString();
    }
}

}  // namespace commands
