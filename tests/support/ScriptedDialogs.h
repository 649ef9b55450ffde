#pragma once

// The scripted user: tests queue every interaction they expect (its kind, the
// text or title it must show and the answer to give), run a command, then
// read back what was shown, in order. An interaction that was not queued, or
// one of another kind or text than the next queued one, fails the running
// test and says which; so does one left unused at the end.

#include "Dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ScriptedDialogs : public Dialogs {
public:
    enum class Kind { Error, Information, Confirm, Prompt, Choice, OpenFile, SaveFile, Modal, Progress };
    static QString KindName(Kind kind);

    // One interaction as the program asked for it.
    struct Shown {
        Kind kind = Kind::Error;
        QString text{};           // message, prompt label or window title
        QString title{};          // prompt title
        bool masked = false;      // prompt
        QString filter{};         // file pickers, in Qt's syntax
        QString defaultSuffix{};  // save picker
        QString initial{};        // file pickers: the name offered
        QString content{};        // modal window: the text of its text box, if any
        QStringList items{};      // choice: the items offered
        int initialItem = -1;     // choice: the one offered first
    };

    // FailTest fails the running Qt test on a problem; RecordOnly only keeps
    // it in Problems() (for testing this class itself).
    enum class OnProblem { FailTest, RecordOnly };
    explicit ScriptedDialogs(OnProblem onProblem = OnProblem::FailTest);
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    // ----------------------------------------------------------- queue ---
    void ExpectError(const QString& text);
    void ExpectInformation(const QString& text);
    void ExpectConfirm(const QString& text, bool answer);
    // answer nullopt: the user cancels.
    void ExpectPrompt(const QString& title, const QString& label, bool masked,
                      std::optional<QString> answer);
    // A choice in a list (label checked); answer nullopt: the user cancels.
    void ExpectChoice(const QString& label, std::optional<int> answer);
    // filter: checked when given (Qt's syntax, "" for none).
    void ExpectOpenFile(std::optional<QString> answer, std::optional<QString> filter = std::nullopt);
    void ExpectSaveFile(std::optional<QString> answer, std::optional<QString> filter = std::nullopt,
                        std::optional<QString> defaultSuffix = std::nullopt);
    // inspect, when given, sees the window while it is "shown".
    void ExpectModal(const QString& windowTitle, std::function<void(QDialog&)> inspect = {});
    // Long work with its progress label: it runs on a worker thread, as with
    // the real dialogs, whether or not it would take long enough for the
    // progress dialog to show. Queued like any other interaction, so a test
    // states which work a command hands off and under which label.
    void ExpectProgress(const QString& label);
    // The progress dialog, whose "Cancelar" the user clicks as the work
    // starts: it stops at the end of the first chunk it reads.
    void ExpectProgressCancelled(const QString& label);

    // Fails the test for every queued interaction that did not happen and
    // empties the queue; true when there was none. The destructor does the
    // same for what is still queued.
    bool VerifyAllUsed();

    // ---------------------------------------------------------- record ---
    const QList<Shown>& AllShown() const { return shown_; }
    QStringList Errors() const;
    QStringList Informations() const;
    QStringList Problems() const { return problems_; }
    qsizetype Pending() const { return queue_.size(); }

    // --------------------------------------------------------- Dialogs ---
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

private:
    struct Expected {
        Kind kind = Kind::Error;
        QString text{};
        QString title{};
        bool masked = false;
        std::optional<QString> filter{};
        std::optional<QString> defaultSuffix{};
        bool answerYes = false;
        std::optional<QString> answerText{};
        std::optional<int> answerIndex{};
        std::function<void(QDialog&)> inspect{};
        bool cancel = false;
    };

    static QString Describe(const Shown& shown);
    static QString Describe(const Expected& expected);
    // Records the interaction and takes the queued one that must match it;
    // nullopt (and a reported problem) when it does not.
    std::optional<Expected> Take(const Shown& shown);
    void Report(const QString& problem);

    OnProblem onProblem_;
    QList<Expected> queue_;
    QList<Shown> shown_;
    QStringList problems_;
};
