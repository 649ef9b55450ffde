#include "Application.h"

#include "Dialogs.h"
#include "ErrorHandler.h"

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (dialogs_ != nullptr) {
            dialogs_->ShowError(FailureMessage(std::current_exception()));
        }
        return false;
    }
}
