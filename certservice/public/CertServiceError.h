#pragma once

#include <QString>

#include <exception>
#include <string>

namespace certservice {

// The one exception type of the certificate service. message() is the
// Portuguese text shown to the user; detail() keeps the library's own reason
// (OpenSSL's error queue, SQLite's message) for diagnostics and never holds a
// secret.
class CertServiceError : public std::exception {
public:
    explicit CertServiceError(QString message, QString detail = {});

    const QString& message() const noexcept { return message_; }
    const QString& detail() const noexcept { return detail_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString message_;
    QString detail_;
    std::string what_;
};

// Drains OpenSSL's error queue into a CertServiceError with the given
// Portuguese message. Always throws.
[[noreturn]] void ThrowOpenSslError(const QString& message);

// Returns the text of OpenSSL's error queue and empties it.
QString DrainOpenSslErrors();

}  // namespace certservice
