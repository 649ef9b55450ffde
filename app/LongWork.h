#pragma once

// Long work off the GUI thread: signing, hashing or encrypting a file of
// many GiB. The work runs on a worker thread (which opens its own store
// connection if it touches the stores) while the GUI thread goes on
// processing events, so the window repaints; user input waits until the work
// is done. A progress dialog naming the work (or what it waits for) appears
// only when it takes longer than kProgressDelay: it shows the bytes read of
// the file's size and a "Cancelar" button, which stops the work at the next
// chunk it reads or the next moment of a wait (WorkCancelled: nothing is
// written and nothing else shown); it stays up until the work has ended.
// The result, or the work's failure (CertServiceError or any other
// exception), comes back on the GUI thread.
//
//     const QByteArray signature = RunLongWork(dialogs, QStringLiteral("Assinando \"%1\"…").arg(name),
//                                              [&] { return Sign(content); });
//
// The work must not touch widgets; whatever it captures by reference the
// GUI thread leaves alone until it returns.

#include "Dialogs.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

// How long work runs before the progress dialog shows.
inline constexpr std::chrono::milliseconds kProgressDelay{400};

template <class Work>
auto RunLongWork(Dialogs& dialogs, const QString& label, Work&& work) -> std::invoke_result_t<Work&> {
    using Result = std::invoke_result_t<Work&>;
    if constexpr (std::is_void_v<Result>) {
        dialogs.RunWithProgress(label, [&work] { work(); });
    } else {
        std::optional<Result> result;
        dialogs.RunWithProgress(label, [&work, &result] { result.emplace(work()); });
        return std::move(*result);
    }
}

// Out of work the user cancelled: the command ends there, and the window
// shows nothing for it.
class WorkCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelado"; }
};

// How far the work has read the file it works on, what it waits for, and
// whether the user has asked it to stop; written and read by both threads.
struct WorkProgress {
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    std::atomic<bool> cancelled{false};

    void SetStage(const QString& waitingFor);
    QString Stage() const;

private:
    mutable std::mutex stageMutex_;
    QString stage_;
};

// The engine behind Dialogs::RunWithProgress: runs work on a new thread and
// processes the calling (GUI) thread's events until it ends: all but user
// input until onSlow has shown its (modal) dialog, then all, so that its
// button can be clicked. onSlow runs on the calling thread if the work is
// still running after delay; onEnd takes its dialog away, when the work
// has ended and before each question.
//
// A question the work asks meanwhile (RunOnGuiThread) is shown by the
// calling thread with no progress dialog up: the delay is put off while it
// is shown, a dialog already shown is taken away (onEnd) and shown again
// (onSlow) once it is answered. So the question is the active window, and
// its own Cancel is the only way out of it.
//
// With progress, the work's reading reports there and its waits say what
// they wait for, and both throw WorkCancelled once progress->cancelled is
// set. Rethrows the work's failure.
void RunOnWorkerThread(const std::function<void()>& work, std::chrono::milliseconds delay,
                       const std::function<void()>& onSlow, const std::function<void()>& onEnd,
                       WorkProgress* progress = nullptr);

// Runs call on the GUI thread and returns when it has. From the worker of a
// RunOnWorkerThread, it is run as a question of that work (above); from any
// other thread, queued to the GUI thread; on the GUI thread, at once.
// call's exception comes back to the caller.
void RunOnGuiThread(const std::function<void()>& call);
