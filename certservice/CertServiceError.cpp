/*
 * Carries a failure as an exception and gathers what OpenSSL has queued about it into the detail
 * text.
 */
#include "CertServiceError.h"

#include <openssl/err.h>

namespace certservice {

CertServiceError::CertServiceError(ErrorKind kind, QString message, QString detail)
    : kind_(kind), message_(std::move(message)), detail_(std::move(detail)) {
    // Message "A" with detail "B" gives "A [B]"; an empty detail adds no brackets.
    what_ = message_.toStdString();
    if (!detail_.isEmpty()) {
        what_ += " [" + detail_.toStdString() + "]";
    }
}

QString DrainOpenSslErrors() {
    QString text;
    unsigned long code = 0;
    const char* file = nullptr;
    int line = 0;
    // Reading an entry also removes it, so old errors cannot turn up in the report of a later
    // failure.
    while ((code = ERR_get_error_all(&file, &line, nullptr, nullptr, nullptr)) != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        if (!text.isEmpty()) {
            text += QLatin1String("; ");
        }
        text += QString::fromLatin1(buffer);
    }
    return text;
}

void ThrowOpenSslError(ErrorKind kind, const QString& message) {
    throw CertServiceError(kind, message, DrainOpenSslErrors());
}

}  // namespace certservice
