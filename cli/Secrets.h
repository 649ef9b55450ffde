#pragma once

// The one place a command's passwords and tokens' PINs come from: a
// descriptor or an environment variable the user names (--password-fd N or
// --password-env NAME; --pin-fd N or --pin-env NAME), read once and serving
// the whole command, else a prompt without echo on the terminal, unless
// --no-input. Never the command line.

#include "SecretText.h"

#include "Interaction.h"

#include <QString>

#include <optional>

namespace cli {

struct Arguments;

// Reads the secret that a descriptor holds: everything up to the first
// line end or the end of input (at most 64 KiB), the descriptor closed
// after. Throws InputFailure naming the descriptor.
SecretText ReadSecretFromDescriptor(int fd);

class SecretSource {
public:
    // Throws UsageError for a wrong descriptor or variable name, or both
    // options of one kind at once.
    explicit SecretSource(const Arguments& arguments);

    // A password: the given one, or typed at the terminal after prompt; a
    // new one (confirmTwice) is typed twice and must match. Throws
    // InputFailure when there is none to be had.
    SecretText Password(const QString& prompt, bool confirmTwice);
    // A token's PIN, the terminal's prompt naming the token.
    SecretText Pin(const QString& prompt, const QString& tokenLabel);

private:
    // What one kind of secret was given by.
    struct Given {
        std::optional<int> fd;
        QString environmentName;
        std::optional<SecretText> read;  // once read, wiped when the command ends
    };
    // The given secret of one kind, read at its first use; nullopt when
    // none was given. noun: "senha" or "PIN".
    std::optional<SecretText> GivenSecret(Given& given, const QString& noun);

    Given password_;
    Given pin_;
    bool noInput_ = false;
};

// The SecretRequest's secret from the source: a copy of its own, which the
// caller wipes once used.
QString SecretFor(SecretSource& source, const commands::SecretRequest& request);

}  // namespace cli
