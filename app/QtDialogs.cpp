/*
 * Shows the program's modal windows with Qt widgets and runs long work behind a progress dialog.
 * Boxes, prompts and pickers may be asked for from a worker thread: the call is carried to the GUI
 * thread, the caller blocks, and the answer or the exception comes back to it. For long work, the
 * worker writes its progress into a shared state, which a timer on the GUI thread copies into the
 * dialog.
 */
#include "QtDialogs.h"

#include "FileDialogColumns.h"
#include "LongWork.h"
#include "WorkProgressDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <memory>
#include <optional>
#include <type_traits>

namespace {

// Widgets live on the GUI thread: a call from another thread is run there
// (as a question of the long work, when it comes from one), and the caller
// waits for its answer.
template <class Call>
auto OnGuiThread(Call call) -> decltype(call()) {
    using Result = decltype(call());
    if constexpr (std::is_void_v<Result>) {
        RunOnGuiThread(call);
    } else {
        // The optional spares Result a default constructor. When Result is itself an optional, a
        // cancelled prompt fills the outer one with a nullopt, so the dereference still finds a
        // value; if call throws, RunOnGuiThread rethrows and the dereference is not reached.
        std::optional<Result> result;
        RunOnGuiThread([&result, &call] { result.emplace(call()); });
        return std::move(*result);
    }
}

// button() gives null for a button the box was not made with, so one function serves both the OK
// and the Yes/No boxes. Escape on a Yes/No box counts as No, the one button with that role.
QMessageBox::StandardButton ShowBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, title, text, buttons, QApplication::activeWindow());
    if (QAbstractButton* ok = box.button(QMessageBox::Ok)) {
        ok->setText(QStringLiteral("OK"));
    }
    if (QAbstractButton* yes = box.button(QMessageBox::Yes)) {
        yes->setText(QStringLiteral("&Sim"));
        box.setDefaultButton(QMessageBox::Yes);
    }
    if (QAbstractButton* no = box.button(QMessageBox::No)) {
        no->setText(QStringLiteral("&Não"));
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

std::optional<QString> AskFileName(QFileDialog& picker, const QString& filter, const QString& initial) {
    // Set first: the proxy model and the label texts below apply to Qt's own dialog, not to the
    // platform's.
    picker.setOption(QFileDialog::DontUseNativeDialog);
    UseProgramLocale(picker);
    picker.setLabelText(QFileDialog::LookIn, QStringLiteral("Examinar:"));
    picker.setLabelText(QFileDialog::FileName, QStringLiteral("Nome do arquivo:"));
    picker.setLabelText(QFileDialog::FileType, QStringLiteral("Arquivos do tipo:"));
    picker.setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
    if (!filter.isEmpty()) {
        picker.setNameFilter(filter);
    }
    if (!initial.isEmpty()) {
        picker.selectFile(initial);
    }
    if (picker.exec() != QDialog::Accepted || picker.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return picker.selectedFiles().constFirst();
}

}  // namespace

void QtDialogs::ShowError(const QString& text) {
    OnGuiThread([&] { ShowBox(QMessageBox::Critical, QStringLiteral("Erro"), text, QMessageBox::Ok); });
}

void QtDialogs::ShowInformation(const QString& text) {
    OnGuiThread([&] { ShowBox(QMessageBox::Information, QStringLiteral("Informação"), text, QMessageBox::Ok); });
}

bool QtDialogs::Confirm(const QString& text) {
    return OnGuiThread([&] {
        return ShowBox(QMessageBox::Question, QStringLiteral("Confirmação"), text,
                       QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    });
}

std::optional<int> QtDialogs::Choose(const QString& title, const QString& label, const QStringList& items,
                                     int initial) {
    return OnGuiThread([&]() -> std::optional<int> {
        QInputDialog choice(QApplication::activeWindow());
        choice.setWindowTitle(title);
        choice.setLabelText(label);
        choice.setComboBoxItems(items);
        choice.setComboBoxEditable(false);
        // With three items, 2 is offered, while -1 or 3 is ignored instead of being read outside
        // the list.
        if (initial >= 0 && initial < items.size()) {
            choice.setTextValue(items.at(initial));
        }
        choice.setOkButtonText(QStringLiteral("OK"));
        choice.setCancelButtonText(QStringLiteral("Cancelar"));
        if (choice.exec() != QDialog::Accepted) {
            return std::nullopt;
        }
        // The dialog hands back the text, so the index is searched for; the items need to be
        // distinct for it to tell them apart.
        const int chosen = static_cast<int>(items.indexOf(choice.textValue()));
        return chosen >= 0 ? std::optional(chosen) : std::nullopt;
    });
}

std::optional<QString> QtDialogs::Prompt(const QString& title, const QString& label, bool masked) {
    // From a worker the method calls itself again on the GUI thread, where this test is false and
    // the prompt is built.
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        return OnGuiThread([&] { return Prompt(title, label, masked); });
    }
    QInputDialog prompt(QApplication::activeWindow());
    prompt.setInputMode(QInputDialog::TextInput);
    prompt.setWindowTitle(title);
    prompt.setLabelText(label);
    prompt.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    prompt.setOkButtonText(QStringLiteral("OK"));
    prompt.setCancelButtonText(QStringLiteral("Cancelar"));
    const bool accepted = prompt.exec() == QDialog::Accepted;
    // One owner for the typed text: a deep copy for the caller, who wipes
    // it, and the prompt's field emptied before the prompt goes away. (The
    // field's own buffers are Qt's; a literal shared into them may even be
    // read-only, so they are released, not written over.)
    QString typed;
    if (accepted) {
        const QString shown = prompt.textValue();
        // Copying shown as a QString would only share its buffer; a later write by the caller
        // would then detach first and leave the shared characters as they were.
        typed = QString(shown.constData(), shown.size());
    }
    prompt.setTextValue(QString());
    // OK on an empty field returns an empty string, which the caller can tell from the nullopt of
    // a cancel.
    if (!accepted) {
        return std::nullopt;
    }
    return typed;
}

std::optional<QString> QtDialogs::OpenFileName(const QString& filter, const QString& initial) {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        return OnGuiThread([&] { return OpenFileName(filter, initial); });
    }
    QFileDialog picker(QApplication::activeWindow(), QStringLiteral("Abrir"));
    picker.setAcceptMode(QFileDialog::AcceptOpen);
    picker.setFileMode(QFileDialog::ExistingFile);
    picker.setLabelText(QFileDialog::Accept, QStringLiteral("&Abrir"));
    return AskFileName(picker, filter, initial);
}

std::optional<QString> QtDialogs::SaveFileName(const QString& filter, const QString& defaultSuffix,
                                               const QString& initial) {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        return OnGuiThread([&] { return SaveFileName(filter, defaultSuffix, initial); });
    }
    QFileDialog picker(QApplication::activeWindow(), QStringLiteral("Salvar como"));
    picker.setAcceptMode(QFileDialog::AcceptSave);
    picker.setFileMode(QFileDialog::AnyFile);
    // As the program always did: an existing file is replaced without asking.
    picker.setOption(QFileDialog::DontConfirmOverwrite);
    picker.setLabelText(QFileDialog::Accept, QStringLiteral("&Salvar"));
    picker.setDefaultSuffix(defaultSuffix);
    return AskFileName(picker, filter, initial);
}

// Runs on the calling thread, unlike the boxes: window is a widget that already exists, so the
// call belongs on the GUI thread.
void QtDialogs::ShowModal(QDialog& window) {
    // The window decides how it opens (the details window maximises itself).
    window.exec();
}

void QtDialogs::RunWithProgress(const QString& label, const std::function<void()>& work) {
    // Shared with the worker by address. It can live on this stack because RunOnWorkerThread waits
    // for the thread to end before it returns or rethrows.
    WorkProgress state;
    std::unique_ptr<WorkProgressDialog> progress;
    QTimer update;
    // Busy until the work reads a file; then the bytes read of its size,
    // and what it waits for when it waits.
    QObject::connect(&update, &QTimer::timeout, [&] {
        if (progress) {
            progress->ShowRead(state.done, state.total);
            progress->ShowStage(state.Stage());
        }
    });
    // May run more than once: a question from the work takes the dialog down, and a new one is
    // built after the answer. It is filled from state before it appears, so a count that stood at
    // 300 of 500 bytes goes on from there instead of from zero.
    const auto show = [&] {
        progress = std::make_unique<WorkProgressDialog>(QApplication::activeWindow(), label, state.cancelled);
        progress->ShowRead(state.done, state.total);
        progress->ShowStage(state.Stage());
        progress->show();
        progress->raise();
        progress->activateWindow();
        update.start(100);
    };
    // The second function runs before a question when the dialog is up, and at the end ahead of
    // any rethrow, so an error box does not open over a progress dialog. The timer stays stopped
    // until show starts it again.
    RunOnWorkerThread(work, kProgressDelay, show, [&] {
        update.stop();
        progress.reset();
    }, &state);
}
