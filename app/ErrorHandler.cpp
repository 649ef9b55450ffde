#include "ErrorHandler.h"

#include "Dialogs.h"

#include "CertServiceError.h"

QString FailureMessage(std::exception_ptr failure) {
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const certservice::CertServiceError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("Ocorreu um erro inesperado.");
    }
}

void RunCommand(Dialogs& dialogs, const std::function<void()>& command) {
    try {
        command();
    } catch (...) {
        dialogs.ShowError(FailureMessage(std::current_exception()));
    }
}
