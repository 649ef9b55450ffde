#include "Application.h"

#include "Dialogs.h"
#include "ErrorHandler.h"

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        const QString message = FailureMessage(std::current_exception());
        if (dialogs_ != nullptr) {
            dialogs_->ShowError(message);
        } else {
            qWarning("%s", qUtf8Printable(message));
        }
        return false;
    }
}
