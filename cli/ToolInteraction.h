#pragma once

// The tool's side of a use case (commands/Interaction.h): secrets from the
// one SecretSource of the command (Secrets.h), questions answered by --yes
// or on the terminal, and the long work run in place, where Ctrl-C stops
// it with Interrupted at the next chunk (Interruption.h). Made once per
// run by main, which also routes the service's PIN questions through it;
// its methods may be called from the threads of a batch.

#include "Secrets.h"

#include "Interaction.h"

#include <mutex>

namespace cli {

struct Arguments;

class ToolInteraction : public commands::Interaction {
public:
    // Throws UsageError for wrong secret options (Secrets.h).
    explicit ToolInteraction(const Arguments& arguments);

    std::optional<QString> AskSecret(const commands::SecretRequest& request) override;
    // --yes: yes; --no-input or no terminal: no; else asked on the terminal.
    bool Confirm(const QString& question) override;
    void RunWork(const QString& label, const std::function<void()>& work) override;

    // For the commands that ask for a password outside a use case.
    SecretSource& Secrets() noexcept { return secrets_; }

    // The run's interaction while it lives; the commands reach it through
    // CommandInteraction(). It sets the service's PIN and last-try hooks:
    // the PIN from the same source, the last try only with --yes.
    class Scope {
    public:
        explicit Scope(ToolInteraction& interaction);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

private:
    SecretSource secrets_;
    std::mutex secretsMutex_;  // one question, one read of a descriptor, at a time
    bool yes_ = false;
    bool noInput_ = false;
};

// The interaction of the command being run. Only within a Scope.
ToolInteraction& CommandInteraction();

// A batch made with one password, asked once before the first file: each
// file's use case gets a copy of it (which it wipes); the rest goes to the
// command's interaction.
class WithPassword : public commands::Interaction {
public:
    WithPassword(ToolInteraction& interaction, const SecretText& password)
        : interaction_(interaction), password_(password) {}

    std::optional<QString> AskSecret(const commands::SecretRequest& request) override;
    bool Confirm(const QString& question) override { return interaction_.Confirm(question); }
    void RunWork(const QString& label, const std::function<void()>& work) override {
        interaction_.RunWork(label, work);
    }

private:
    ToolInteraction& interaction_;
    const SecretText& password_;
};

}  // namespace cli
