#pragma once

// The window's side of a use case (commands/Interaction.h): a secret in a
// masked prompt, a question in a Yes/No box, the long work on a worker
// thread behind the progress dialog, whose "Cancelar" ends it with
// WorkCancelled (LongWork.h).

#include "Interaction.h"

class Dialogs;

class WindowInteraction : public commands::Interaction {
public:
    explicit WindowInteraction(Dialogs& dialogs) : dialogs_(dialogs) {}

    std::optional<QString> AskSecret(const commands::SecretRequest& request) override;
    bool Confirm(const QString& question) override;
    void RunWork(const QString& label, const std::function<void()>& work) override;

private:
    Dialogs& dialogs_;
};
