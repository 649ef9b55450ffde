#pragma once

// What a failure that ends a command tells the user, in the window's error
// box and on the tool's standard error alike.

#include <QString>

#include <exception>

namespace commands {

struct FailureDescription {
    QString message;  // Portuguese, for the user
    QString reason;   // CertServiceError::detail(), or the library's what(), for the log
};

// A service failure keeps its message and detail; running out of memory and
// any other standard exception get a Portuguese text (their English what()
// is the reason, for the log only); anything else a generic text.
FailureDescription DescribeFailure(std::exception_ptr failure);

}  // namespace commands
