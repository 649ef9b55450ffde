#pragma once

// Long work off the GUI thread: signing, hashing or encrypting a file of
// many GiB. The work runs on a worker thread (which opens its own store
// connection if it touches the stores) while the GUI thread goes on
// processing events, so the window repaints; user input waits until the work
// is done. A progress dialog naming the work appears only when it takes
// longer than kProgressDelay: it shows the bytes read of the file's size and
// a "Cancelar" button, which stops the work at the next chunk it reads
// (WorkCancelled: nothing is written and nothing else shown). The result, or
// the work's failure (CertServiceError or any other exception), comes back
// on the GUI thread.
//
//     const QByteArray signature = RunLongWork(dialogs, QStringLiteral("Assinando \"%1\"…").arg(name),
//                                              [&] { return Sign(content); });
//
// The work must not touch widgets; whatever it captures by reference the
// GUI thread leaves alone until it returns.

#include "Dialogs.h"

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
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

// How far the work has read the file it works on, and whether the user has
// asked it to stop; written and read by both threads.
struct WorkProgress {
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    std::atomic<bool> cancelled{false};
};

// The engine behind Dialogs::RunWithProgress: runs work on a new thread and
// processes the calling thread's events until it ends: all but user input
// until onSlow has shown its (modal) dialog, then all, so that its button
// can be clicked. onSlow runs once, on the calling thread, if the work is
// still running after delay; onEnd runs on the calling thread when it has
// ended (only if onSlow ran). With progress, the work's reading reports
// there, and throws WorkCancelled once progress->cancelled is set. Rethrows
// the work's failure.
void RunOnWorkerThread(const std::function<void()>& work, std::chrono::milliseconds delay,
                       const std::function<void()>& onSlow, const std::function<void()>& onEnd,
                       WorkProgress* progress = nullptr);
