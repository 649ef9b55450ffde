#pragma once

// Where a command's password comes from: a descriptor or an environment
// variable that the user names, else a prompt without echo on the
// terminal. Never the command line.

#include "SecretText.h"

#include <QString>

#include <optional>

namespace cli {

struct Arguments;

// Reads the password that a descriptor holds: everything up to the first
// line end or the end of input (at most 64 KiB), the descriptor closed
// after. Throws InputFailure naming the descriptor.
SecretText ReadPasswordFromDescriptor(int fd);

class PasswordSource {
public:
    // --password-fd N, --password-env NAME (not both), or the terminal
    // unless --no-input. Throws UsageError for a wrong N or both at once.
    explicit PasswordSource(const Arguments& arguments);

    // The password for one file. A given one is read once and serves the
    // whole batch. At the terminal the prompt names the file; a new
    // password (confirmTwice) is typed twice and must match.
    SecretText PasswordFor(const QString& prompt, bool confirmTwice);

private:
    std::optional<int> fd_;
    QString environmentName_;
    bool noInput_ = false;
    std::optional<SecretText> given_;
};

}  // namespace cli
