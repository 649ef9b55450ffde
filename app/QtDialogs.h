#pragma once

// The real dialogs: Qt message boxes, prompt and file pickers with
// Portuguese buttons, each modal over the active window.

#include "Dialogs.h"

class QtDialogs : public Dialogs {
public:
    void ShowError(const QString& text) override;
    void ShowInformation(const QString& text) override;
    bool Confirm(const QString& text) override;
    std::optional<QString> Prompt(const QString& title, const QString& label, bool masked) override;
    std::optional<QString> OpenFileName(const QString& filter, const QString& initial) override;
    std::optional<QString> SaveFileName(const QString& filter, const QString& defaultSuffix,
                                        const QString& initial) override;
    void ShowModal(QDialog& window) override;
};
