#include "ErrorHandler.h"

#include "Dialogs.h"
#include "LongWork.h"

#include "CertServiceError.h"
#include "ServiceLog.h"

#include <cstdio>
#include <new>

FailureReport DescribeFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const certservice::CertServiceError& error) {
        return {error.message(), error.detail()};
    } catch (const std::bad_alloc& error) {
        return {QStringLiteral("Não há memória suficiente para concluir a operação."),
                QString::fromUtf8(error.what())};
    } catch (const std::exception& error) {
        return {QStringLiteral("Ocorreu um erro interno e a operação não foi concluída."),
                QString::fromUtf8(error.what())};
    } catch (...) {
        return {QStringLiteral("Ocorreu um erro inesperado."), {}};
    }
}

QString FailureMessage(std::exception_ptr failure) {
    return DescribeFailure(std::move(failure)).message;
}

void ReportFailure(Dialogs* dialogs, std::exception_ptr failure) noexcept {
    // Work the user cancelled has nothing to report.
    try {
        std::rethrow_exception(failure);
    } catch (const WorkCancelled&) {
        return;
    } catch (...) {
    }
    try {
        const FailureReport report = DescribeFailure(std::move(failure));
        certservice::LogFailure(report.message, report.reason);
        if (dialogs != nullptr) {
            dialogs->ShowError(report.message);
        }
    } catch (...) {
        // Out of memory even for the box: the one thing left is a line that
        // needs no allocation.
        std::fputs("chancela: uma falha não pôde ser mostrada.\n", stderr);
    }
}

void RunCommand(Dialogs& dialogs, const std::function<void()>& command) {
    try {
        command();
    } catch (...) {
        ReportFailure(&dialogs, std::current_exception());
    }
}
