/*
 * Passes each request of a use case on to the window's dialogs, asking for secrets with the
 * prompt's last flag set.
 */
#include "WindowInteraction.h"

#include "Dialogs.h"

std::optional<QString> WindowInteraction::AskSecret(const commands::SecretRequest& request) {
    return dialogs_.Prompt(request.title, request.prompt, true);
}

bool WindowInteraction::Confirm(const QString& question) {
    return dialogs_.Confirm(question);
}

void WindowInteraction::RunWork(const QString& label, const std::function<void()>& work) {
    dialogs_.RunWithProgress(label, work);
}
