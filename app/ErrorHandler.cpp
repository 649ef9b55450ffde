#include "ErrorHandler.h"

#include "Dialogs.h"
#include "LongWork.h"

#include "FailureDescription.h"
#include "ServiceLog.h"
#include "Tokens.h"

#include <cstdio>

FailureReport DescribeFailure(std::exception_ptr failure) {
    commands::FailureDescription description = commands::DescribeFailure(std::move(failure));
    return {std::move(description.message), std::move(description.reason)};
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
        // A token logged in to by the command stays so until it ends, and
        // no longer.
        const certservice::TokenCommand tokens;
        command();
    } catch (...) {
        ReportFailure(&dialogs, std::current_exception());
    }
}
