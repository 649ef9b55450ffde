/*
 * Delivers each event inside a try block, so an escaped exception is reported and the event counts
 * as not handled.
 */
#include "Application.h"

#include "ErrorHandler.h"

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportFailure(dialogs_, std::current_exception());
        return false;
    }
}
