/*
 * Plays the user's part in tests by answering the program's dialogs from a first-in, first-out
 * queue. The Expect methods append entries to that queue; each dialog method describes what the
 * program asked for and hands it to Take, which logs it, removes the front entry and compares the
 * two. A match supplies the queued answer, while a mismatch is reported and the program gets the
 * same reply as if the user had cancelled or said no. Entries must therefore be queued before the
 * command runs, in the order the program will ask. VerifyAllUsed, also run on destruction, reports
 * what was left over.
 */
#include "ScriptedDialogs.h"

#include "LongWork.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QTest>

namespace {

QString Quoted(const QString& text) {
    return QStringLiteral("\"%1\"").arg(text);
}

}  // namespace

QString ScriptedDialogs::KindName(Kind kind) {
    // There is no default case, so a compiler can warn when a new kind has no name; the return
    // after the switch covers values outside the enumeration.
    switch (kind) {
    case Kind::Error: return QStringLiteral("error box");
    case Kind::Information: return QStringLiteral("information box");
    case Kind::Confirm: return QStringLiteral("confirmation box");
    case Kind::Prompt: return QStringLiteral("prompt");
    case Kind::Choice: return QStringLiteral("choice");
    case Kind::OpenFile: return QStringLiteral("open-file dialog");
    case Kind::SaveFile: return QStringLiteral("save-file dialog");
    case Kind::Modal: return QStringLiteral("modal window");
    case Kind::Progress: return QStringLiteral("progress dialog");
    }
    return QStringLiteral("interaction");
}

ScriptedDialogs::ScriptedDialogs(OnProblem onProblem) : onProblem_(onProblem) {}

// The leftover check comes first, so that its findings are part of the summary printed below.
ScriptedDialogs::~ScriptedDialogs() {
    VerifyAllUsed();
    if (!problems_.isEmpty()) {
        qWarning("Scripted dialogs saw %lld problem(s):\n  %s", static_cast<long long>(problems_.size()),
                 qPrintable(problems_.join(QStringLiteral("\n  "))));
    }
}

// ------------------------------------------------------------------ queue ---

void ScriptedDialogs::ExpectError(const QString& text) {
    queue_.append({.kind = Kind::Error, .text = text});
}

void ScriptedDialogs::ExpectInformation(const QString& text) {
    queue_.append({.kind = Kind::Information, .text = text});
}

void ScriptedDialogs::ExpectConfirm(const QString& text, bool answer) {
    queue_.append({.kind = Kind::Confirm, .text = text, .answerYes = answer});
}

// The label is stored as text, the field Take compares for each kind except the file pickers;
// title and echo mode are compared for prompts only.
void ScriptedDialogs::ExpectPrompt(const QString& title, const QString& label, bool masked,
                                   std::optional<QString> answer) {
    queue_.append({.kind = Kind::Prompt, .text = label, .title = title, .masked = masked,
                   .answerText = std::move(answer)});
}

void ScriptedDialogs::ExpectChoice(const QString& label, std::optional<int> answer) {
    queue_.append({.kind = Kind::Choice, .text = label, .answerIndex = answer});
}

// No text is stored, as Take skips that comparison for file pickers. A filter of nullopt accepts
// whatever the program passes, while an empty string matches only an empty filter.
void ScriptedDialogs::ExpectOpenFile(std::optional<QString> answer, std::optional<QString> filter) {
    queue_.append({.kind = Kind::OpenFile, .filter = std::move(filter), .answerText = std::move(answer)});
}

void ScriptedDialogs::ExpectSaveFile(std::optional<QString> answer, std::optional<QString> filter,
                                     std::optional<QString> defaultSuffix) {
    queue_.append({.kind = Kind::SaveFile, .filter = std::move(filter),
                   .defaultSuffix = std::move(defaultSuffix), .answerText = std::move(answer)});
}

void ScriptedDialogs::ExpectModal(const QString& windowTitle, std::function<void(QDialog&)> inspect) {
    queue_.append({.kind = Kind::Modal, .text = windowTitle, .inspect = std::move(inspect)});
}

void ScriptedDialogs::ExpectProgress(const QString& label) {
    queue_.append({.kind = Kind::Progress, .text = label});
}

// Queues the same kind as ExpectProgress, so matching does not tell the two apart; the cancel flag
// only takes effect in RunWithProgress.
void ScriptedDialogs::ExpectProgressCancelled(const QString& label) {
    queue_.append({.kind = Kind::Progress, .text = label, .cancel = true});
}

bool ScriptedDialogs::VerifyAllUsed() {
    // Read before the queue is emptied. With two entries left, this call reports both and returns
    // false, and a second call returns true.
    const bool allUsed = queue_.isEmpty();
    for (const Expected& expected : std::as_const(queue_)) {
        Report(QStringLiteral("expected %1, but the program never showed it").arg(Describe(expected)));
    }
    // Without this, the destructor would report the same entries again.
    queue_.clear();
    return allUsed;
}

// ----------------------------------------------------------------- record ---

QStringList ScriptedDialogs::Errors() const {
    QStringList texts;
    for (const Shown& shown : shown_) {
        if (shown.kind == Kind::Error) {
            texts << shown.text;
        }
    }
    return texts;
}

QStringList ScriptedDialogs::Informations() const {
    QStringList texts;
    for (const Shown& shown : shown_) {
        if (shown.kind == Kind::Information) {
            texts << shown.text;
        }
    }
    return texts;
}

QString ScriptedDialogs::Describe(const Shown& shown) {
    switch (shown.kind) {
    case Kind::Prompt:
        // Passing the values in one arg call keeps a "%1" inside a title or label from being taken
        // for a placeholder.
        return QStringLiteral("%1 %2 / %3%4").arg(KindName(shown.kind), Quoted(shown.title),
                                                  Quoted(shown.text),
                                                  shown.masked ? QStringLiteral(" (masked)") : QString());
    case Kind::OpenFile:
    case Kind::SaveFile:
        return QStringLiteral("%1 with filter %2").arg(KindName(shown.kind), Quoted(shown.filter));
    default:
        return QStringLiteral("%1 %2").arg(KindName(shown.kind), Quoted(shown.text));
    }
}

// Goes through the Shown form so that both sides of a mismatch message read alike; "*" stands for
// a filter that is not checked.
QString ScriptedDialogs::Describe(const Expected& expected) {
    Shown asShown{.kind = expected.kind, .text = expected.text, .title = expected.title,
                  .masked = expected.masked, .filter = expected.filter.value_or(QStringLiteral("*"))};
    return Describe(asShown);
}

void ScriptedDialogs::Report(const QString& problem) {
    // Recorded in both modes, before the early return, so Problems() is complete whichever mode is
    // set.
    problems_ << problem;
    if (onProblem_ == OnProblem::RecordOnly) {
        return;
    }
    const QByteArray message = QStringLiteral("Scripted dialogs: %1").arg(problem).toUtf8();
    // A failure can only be charged to a test function that is running; outside one, for example
    // when the object outlives it, the problem goes to the log. The file and line given are those
    // of this call, so the message itself has to identify the interaction.
    if (QTest::currentTestFunction() != nullptr) {
        QTest::qFail(message.constData(), __FILE__, __LINE__);
    } else {
        qCritical("%s", message.constData());
    }
}

std::optional<ScriptedDialogs::Expected> ScriptedDialogs::Take(const Shown& shown) {
    // Logged before the checks, so AllShown() also holds unexpected and mismatched interactions.
    shown_.append(shown);
    if (queue_.isEmpty()) {
        Report(QStringLiteral("unexpected %1: nothing more was queued").arg(Describe(shown)));
        return std::nullopt;
    }
    // The entry is used up even when it does not match, so one wrong dialog costs one entry and
    // later dialogs are still compared with their own.
    Expected expected = queue_.takeFirst();
    QString mismatch;
    // The kind is compared first because the other fields depend on it. Only the first difference
    // is named: a prompt with both a wrong label and a wrong title is reported as "another text".
    if (expected.kind != shown.kind) {
        mismatch = QStringLiteral("another kind");
    } else if (shown.kind != Kind::OpenFile && shown.kind != Kind::SaveFile && expected.text != shown.text) {
        mismatch = QStringLiteral("another text");
    } else if (shown.kind == Kind::Prompt &&
               (expected.title != shown.title || expected.masked != shown.masked)) {
        mismatch = QStringLiteral("another title or echo mode");
    } else if (expected.filter && *expected.filter != shown.filter) {
        mismatch = QStringLiteral("another filter");
    } else if (expected.defaultSuffix && *expected.defaultSuffix != shown.defaultSuffix) {
        // The shown extension is added here because Describe leaves it out, and without it both
        // sides of the message could look the same.
        mismatch = QStringLiteral("another default extension (%1)").arg(Quoted(shown.defaultSuffix));
    }
    if (!mismatch.isEmpty()) {
        Report(QStringLiteral("the program showed %1 where %2 was queued (%3)")
                   .arg(Describe(shown), Describe(expected), mismatch));
        return std::nullopt;
    }
    return expected;
}

// ---------------------------------------------------------------- Dialogs ---

void ScriptedDialogs::ShowError(const QString& text) {
    Take({.kind = Kind::Error, .text = text});
}

void ScriptedDialogs::ShowInformation(const QString& text) {
    Take({.kind = Kind::Information, .text = text});
}

bool ScriptedDialogs::Confirm(const QString& text) {
    const auto expected = Take({.kind = Kind::Confirm, .text = text});
    // False means either a queued "no" or a failed match, so the program does not go ahead on an
    // unexpected question.
    return expected && expected->answerYes;
}

std::optional<QString> ScriptedDialogs::Prompt(const QString& title, const QString& label, bool masked) {
    const auto expected = Take({.kind = Kind::Prompt, .text = label, .title = title, .masked = masked});
    // A queued cancel and a failed match both give nullopt; only Report tells them apart.
    return expected ? expected->answerText : std::nullopt;
}

std::optional<int> ScriptedDialogs::Choose(const QString& title, const QString& label, const QStringList& items,
                                           int initial) {
    // Title, items and initial item are recorded for the test to read but not compared. The queued
    // index is returned without a check against items, so the test must give one that fits the
    // list.
    const auto expected =
        Take({.kind = Kind::Choice, .text = label, .title = title, .items = items, .initialItem = initial});
    return expected ? expected->answerIndex : std::nullopt;
}

std::optional<QString> ScriptedDialogs::OpenFileName(const QString& filter, const QString& initial) {
    const auto expected = Take({.kind = Kind::OpenFile, .filter = filter, .initial = initial});
    return expected ? expected->answerText : std::nullopt;
}

std::optional<QString> ScriptedDialogs::SaveFileName(const QString& filter, const QString& defaultSuffix,
                                                     const QString& initial) {
    // The suffix is compared when the test asks for it, but not added to the answer, so the test
    // queues the complete file name. The offered name is only recorded.
    const auto expected = Take({.kind = Kind::SaveFile, .filter = filter, .defaultSuffix = defaultSuffix,
                                .initial = initial});
    return expected ? expected->answerText : std::nullopt;
}

void ScriptedDialogs::ShowModal(QDialog& window) {
    // The window is not opened or run here, so nothing waits for a user to close it.
    Shown shown{.kind = Kind::Modal, .text = window.windowTitle()};
    // The text is copied before Take, so it is on record even when the title does not match.
    if (const auto* text = window.findChild<QPlainTextEdit*>()) {
        shown.content = text->toPlainText();
    }
    const auto expected = Take(shown);
    // The entry has already left the queue, so dialogs that inspect triggers are matched against
    // the entries after it.
    if (expected && expected->inspect) {
        expected->inspect(window);
    }
}

void ScriptedDialogs::RunWithProgress(const QString& label, const std::function<void()>& work) {
    // Matched on the GUI thread before the work starts; the work itself
    // runs as it does for the user.
    const auto expected = Take({.kind = Kind::Progress, .text = label});
    WorkProgress progress;
    // Set before the work starts, so a scripted cancel does not depend on timing. With no match it
    // stays false and the work still runs; only the problem is reported.
    progress.cancelled = expected && expected->cancel;
    RunOnWorkerThread(work, kProgressDelay, [] {}, [] {}, &progress);
}
