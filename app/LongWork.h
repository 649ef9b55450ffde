#pragma once

// Long work off the GUI thread: signing, hashing or encrypting a file of
// hundreds of MiB. The work runs on a worker thread (which opens its own
// store connection if it touches the stores) while the GUI thread goes on
// processing events, so the window repaints; user input waits until the work
// is done. A progress dialog naming the work appears only when it takes
// longer than kProgressDelay. The result, or the work's failure
// (CertServiceError or any other exception), comes back on the GUI thread.
//
//     const QByteArray signature = RunLongWork(dialogs, QStringLiteral("Assinando \"%1\"…").arg(name),
//                                              [&] { return Sign(content); });
//
// The work must not touch widgets; whatever it captures by reference the
// GUI thread leaves alone until it returns.

#include "Dialogs.h"

#include <chrono>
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

// The engine behind Dialogs::RunWithProgress: runs work on a new thread and
// processes the calling thread's events (all but user input) until it ends.
// onSlow runs once, on the calling thread, if the work is still running
// after delay; onEnd runs on the calling thread when it has ended (only if
// onSlow ran). Rethrows the work's failure.
void RunOnWorkerThread(const std::function<void()>& work, std::chrono::milliseconds delay,
                       const std::function<void()>& onSlow, const std::function<void()>& onEnd);
