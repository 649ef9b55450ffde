#pragma once

// The application-wide error handler: whatever escapes a command handler is
// shown in an error box with one OK button, and the window goes on. The box
// has the short Portuguese text; the log gets it too, with the reason the
// libraries gave.

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <utility>

class Dialogs;

// What a failure tells the user, and what it tells the log besides.
struct FailureReport {
    QString message;  // Portuguese, for the box
    QString reason;   // CertServiceError::detail(), or the library's what()
};

// A service failure keeps its message and detail; running out of memory and
// any other standard exception get a Portuguese text (their English what()
// is the reason, for the log only); anything else a generic text.
FailureReport DescribeFailure(std::exception_ptr failure);

// Logs the failure and, when there are dialogs, shows its message in an
// error box. Never throws.
void ReportFailure(Dialogs* dialogs, std::exception_ptr failure) noexcept;

// Runs one command, one command for the tokens too (Tokens.h: the PIN asked
// once); a failure is reported through dialogs and goes no further.
void RunCommand(Dialogs& dialogs, const std::function<void()>& command);

// Connects a signal to a handler of receiver so that every invocation runs
// through RunCommand. The signal's arguments are not passed on.
template <class Sender, class Signal, class Receiver>
void ConnectCommand(Dialogs& dialogs, Sender* sender, Signal signal, Receiver* receiver,
                    void (Receiver::*handler)()) {
    QObject::connect(sender, signal, receiver, [&dialogs, receiver, handler] {
        RunCommand(dialogs, [receiver, handler] { (receiver->*handler)(); });
    });
}
