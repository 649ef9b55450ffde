#pragma once

#include <QString>

#include <exception>
#include <string>

namespace certservice {

// What went wrong, for the callers that act on it (an exit code, a second
// try with the document of a detached signature). Callers branch on the
// kind, never on the message, which is only for the user to read.
enum class ErrorKind {
    Input,                    // a file or value given cannot be had: missing, unreadable, locked, empty, unknown
    Output,                   // a file cannot be written
    Damaged,                  // a file or message is damaged, truncated or not what its kind requires
    WrongPassword,            // the password does not open it, or none was given where one is needed
    NotSigned,                // the data carry no signature
    DetachedWithoutDocument,  // a detached signature read as attached: its document is not inside
    InvalidSignature,         // a signature that does not verify, or whose signer is not trusted
    RefusedByPolicy,          // not with this certificate, key or file: no private key, not exportable, over a limit
    UnsupportedChoice,        // a choice not offered: a cipher and key length, an algorithm, a format, an option
    NotFound,                 // what is asked for is not there: a store, an item, a certificate, a recipient's key
    Store,                    // the certificate stores or the store key cannot be opened, read or written
    Network,                  // no time-stamp server could be reached or gave a good answer
    Internal,                 // the service or a library failed, or the service was called the wrong way
};

// The one exception type of the certificate service. message() is the
// Portuguese text shown to the user; detail() keeps the library's own reason
// (OpenSSL's error queue, SQLite's message) for diagnostics and never holds a
// secret; kind() is what callers branch on.
class CertServiceError : public std::exception {
public:
    CertServiceError(ErrorKind kind, QString message, QString detail = {});

    ErrorKind kind() const noexcept { return kind_; }
    const QString& message() const noexcept { return message_; }
    const QString& detail() const noexcept { return detail_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    ErrorKind kind_;
    QString message_;
    QString detail_;
    std::string what_;
};

// Drains OpenSSL's error queue into a CertServiceError of the given kind
// with the given Portuguese message. Always throws.
[[noreturn]] void ThrowOpenSslError(ErrorKind kind, const QString& message);

// Returns the text of OpenSSL's error queue and empties it.
QString DrainOpenSslErrors();

}  // namespace certservice
