#pragma once

// The application-wide error handler: whatever escapes a command handler is
// shown in an error box with one OK button, and the window goes on.

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <utility>

class Dialogs;

// The text shown for a failure: the service's Portuguese message, the
// standard library's what(), or a generic text for anything else.
QString FailureMessage(std::exception_ptr failure);

// Runs one command; a failure is reported through dialogs and goes no further.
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
