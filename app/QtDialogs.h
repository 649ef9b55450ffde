#pragma once

// The real dialogs: Qt message boxes, prompt and file pickers with
// Portuguese buttons, each modal over the active window. Asked from a worker
// thread (a service hook during long work), a box or picker is shown by the
// GUI thread while the worker waits for the answer.

#include "Dialogs.h"

class QtDialogs : public Dialogs {
public:
    void ShowError(const QString& text) override;
    void ShowInformation(const QString& text) override;
    bool Confirm(const QString& text) override;
    std::optional<QString> Prompt(const QString& title, const QString& label, bool masked) override;
    std::optional<int> Choose(const QString& title, const QString& label, const QStringList& items,
                              int initial) override;
    std::optional<QString> OpenFileName(const QString& filter, const QString& initial) override;
    std::optional<QString> SaveFileName(const QString& filter, const QString& defaultSuffix,
                                        const QString& initial) override;
    void ShowModal(QDialog& window) override;
    void RunWithProgress(const QString& label, const std::function<void()>& work) override;
};
