#pragma once

// What the tool's exit status tells a script, and the failures of the
// tool's own that carry each status out of a command. The service's
// CertServiceError is a failure of input or output, but for a choice the
// service does not offer, which is wrong usage.

#include "CertServiceError.h"

#include <QString>

#include <exception>
#include <stdexcept>

namespace cli {

enum ExitCode : int {
    kSuccess = 0,
    kCheckFailed = 1,   // a signature that does not verify, a chain or a timestamp that is not trusted
    kWrongUsage = 2,    // unknown command or option, missing argument, a wrong choice
    kInputOutput = 3,   // a file, a store, a password or an answer that could not be had
    kInterrupted = 130, // stopped by Ctrl-C (128 + SIGINT, as a shell reports it); nothing written
};

class Failure : public std::runtime_error {
public:
    // codeName: the failure's machine name for --json; by default its
    // status's ("wrongUsage", "checkFailed", "input").
    Failure(ExitCode code, QString message, const char* codeName = nullptr)
        : std::runtime_error("chancela-cli"), code_(code), message_(std::move(message)),
          codeName_(codeName != nullptr ? codeName : CodeName(code)) {}
    ExitCode code() const noexcept { return code_; }
    const QString& message() const noexcept { return message_; }
    static const char* CodeName(ExitCode code);
    const char* codeName() const noexcept { return codeName_; }

private:
    ExitCode code_;
    QString message_;
    const char* codeName_;
};

// The arguments name something that does not exist or cannot be done; the
// message says what to give instead.
class UsageError : public Failure {
public:
    explicit UsageError(QString message) : Failure(kWrongUsage, std::move(message)) {}
};

// A check that did not pass; codeName says which, when the service's
// failure kind tells (OutcomeOf(kind).code).
class CheckFailed : public Failure {
public:
    explicit CheckFailed(QString message, const char* codeName = nullptr)
        : Failure(kCheckFailed, std::move(message), codeName) {}
};

// Something the command needs could not be read or asked for.
class InputFailure : public Failure {
public:
    explicit InputFailure(QString message) : Failure(kInputOutput, std::move(message)) {}
};

// The status of each kind of service failure, and the kind's machine name
// for --json ("wrongPassword"; stable, unlike the message): a cipher and key
// length that do not go together, or any other value the service does not
// take, is the caller's choice; anything else could not be read or written.
// The one place a kind becomes a status and a name.
struct FailureOutcome {
    ExitCode exitCode;
    const char* code;
};
FailureOutcome OutcomeOf(certservice::ErrorKind kind);
ExitCode ExitCodeOf(certservice::ErrorKind kind);

// What a failure that ends a command (or one file of a batch) reports, and
// its status: the tool's own failures carry theirs, a service failure its
// kind's, Ctrl-C kInterrupted, running out of memory and anything else
// kInputOutput (nothing was written, as every output is written last).
// errorCode is the machine name: the service kind's, the tool's own
// failure's, "interrupted", "outOfMemory" or "internal".
struct CommandFailure {
    QString message;
    QString detail;
    ExitCode code;
    QString errorCode;
};
CommandFailure DescribeCommandFailure(std::exception_ptr failure);

// The worse of two outcomes, for a batch: input and output failures over
// wrong usage over failed checks over success.
inline int Worse(int one, int other) {
    return one > other ? one : other;
}

}  // namespace cli
