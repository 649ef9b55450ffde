#pragma once

// How a command's use case talks to the person who asked for it: the
// window answers with dialogs, the tool with its options and the terminal.
// A use case asks what it can before its long work (the token's PIN among
// it: certservice::LogInToTokenOf), then runs the work through RunWork;
// a question the service must ask while the work runs comes back through
// the same interaction, and the window shows it with its progress dialog
// put aside.

#include <QString>

#include <functional>
#include <optional>

namespace commands {

// What a secret is for: the tool reads a password from --password-fd and a
// PIN from --pin-fd, the window asks both with a masked prompt.
enum class SecretKind { Password, TokenPin };

struct SecretRequest {
    SecretKind kind = SecretKind::Password;
    QString title;   // the prompt's window title ("PIN do token")
    QString prompt;  // the line beside the field ("PIN do token "X":")
    // What the secret opens, for a message that must name it when none can
    // be asked: the token's label.
    QString owner;
    // A password a new file is made with: the tool has it typed twice at
    // the terminal, so a typing mistake does not lock the file for good.
    bool newSecret = false;
};

class Interaction {
public:
    virtual ~Interaction() = default;

    // A password or PIN, typed masked; nullopt when the user declines. The
    // caller wipes the text once used.
    virtual std::optional<QString> AskSecret(const SecretRequest& request) = 0;

    // A yes/no question (trust a root, the last PIN try, replace a file);
    // true to go on.
    virtual bool Confirm(const QString& question) = 0;

    // Runs the long part of a command: in the window on a worker thread
    // behind a progress dialog with "Cancelar", in the tool in place with
    // Ctrl-C. A cancel throws out of it (the window's WorkCancelled, the
    // tool's Interrupted) from the next chunk read, wait or token step;
    // the work writes nothing after that. Rethrows the work's failure.
    virtual void RunWork(const QString& label, const std::function<void()>& work) = 0;
};

}  // namespace commands
