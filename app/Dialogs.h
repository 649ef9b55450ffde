#pragma once

// Every modal interaction of the program goes through this one interface: the
// message boxes, the one-line prompt, the file pickers and the modal windows.
// QtDialogs shows the real thing; tests use a scripted implementation that
// replays queued answers and fails on anything unexpected.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QDialog;

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Error box with one OK button.
    virtual void ShowError(const QString& text) = 0;
    // Information box with one OK button.
    virtual void ShowInformation(const QString& text) = 0;
    // Confirmation box with Yes and No; true for Yes.
    virtual bool Confirm(const QString& text) = 0;
    // One-line prompt; nullopt when cancelled. A masked prompt hides what is
    // typed; the caller wipes the returned text once used.
    virtual std::optional<QString> Prompt(const QString& title, const QString& label,
                                          bool masked) = 0;
    // A choice of one item in a list, the item at initial offered; the
    // index chosen, or nullopt when cancelled.
    virtual std::optional<int> Choose(const QString& title, const QString& label, const QStringList& items,
                                      int initial) = 0;
    // File pickers. filter is in Qt's syntax ("desc (pattern);;..."), empty
    // for none; initial is the last name chosen. nullopt when cancelled.
    virtual std::optional<QString> OpenFileName(const QString& filter, const QString& initial) = 0;
    virtual std::optional<QString> SaveFileName(const QString& filter, const QString& defaultSuffix,
                                                const QString& initial) = 0;
    // Shows a window modally and returns when the user closes it.
    virtual void ShowModal(QDialog& window) = 0;
    // Runs long work on a worker thread while the window goes on repainting,
    // with a busy progress dialog showing label if it takes more than a
    // moment; rethrows the work's failure. Reached through RunLongWork
    // (LongWork.h).
    virtual void RunWithProgress(const QString& label, const std::function<void()>& work) = 0;
};
