#include "LongWork.h"

#include "ContentString.h"
#include "WorkStage.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <exception>
#include <memory>

void WorkProgress::SetStage(const QString& waitingFor) {
    const std::lock_guard lock(stageMutex_);
    if (stage_ != waitingFor) {
        stage_ = waitingFor;
    }
}

QString WorkProgress::Stage() const {
    const std::lock_guard lock(stageMutex_);
    return stage_;
}

namespace {

// A question of the work, waiting for the GUI thread to show it.
struct PendingCall {
    const std::function<void()>* call = nullptr;
    std::exception_ptr failure;
    bool done = false;
};

// The long work the GUI thread runs now, as its worker reaches it to ask.
class WorkSession {
public:
    explicit WorkSession(std::function<void(const std::function<void()>&)> serve) : serve_(std::move(serve)) {}

    // On the worker: hands call to the GUI thread and waits until it has run.
    void Ask(const std::function<void()>& call) {
        PendingCall pending;
        pending.call = &call;
        {
            const std::lock_guard lock(mutex_);
            pending_ = &pending;
        }
        QMetaObject::invokeMethod(&receiver_, [this] { ServePending(); }, Qt::QueuedConnection);
        std::unique_lock lock(mutex_);
        answered_.wait(lock, [&pending] { return pending.done; });
        if (pending.failure) {
            std::rethrow_exception(pending.failure);
        }
    }

private:
    // On the GUI thread, from whichever event loop runs then.
    void ServePending() {
        PendingCall* pending = nullptr;
        {
            const std::lock_guard lock(mutex_);
            std::swap(pending, pending_);
        }
        if (pending == nullptr) {
            return;
        }
        std::exception_ptr failure;
        try {
            serve_(*pending->call);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex_);
            pending->failure = failure;
            pending->done = true;
        }
        answered_.notify_all();
    }

    const std::function<void(const std::function<void()>&)> serve_;
    QObject receiver_;  // on the GUI thread, where the questions are served
    std::mutex mutex_;
    std::condition_variable answered_;
    PendingCall* pending_ = nullptr;
};

// The session of the work running on this thread, if it is a worker.
thread_local WorkSession* workSession = nullptr;

}  // namespace

void RunOnWorkerThread(const std::function<void()>& work, std::chrono::milliseconds delay,
                       const std::function<void()>& onSlow, const std::function<void()>& onEnd,
                       WorkProgress* progress) {
    bool slow = false;   // the delay has passed: the dialog is due
    bool shown = false;  // onSlow's dialog is up
    QEventLoop waiting;
    QTimer delayTimer;
    delayTimer.setSingleShot(true);

    // A question is never shown under the progress dialog, nor the dialog
    // opened over a question.
    WorkSession session([&](const std::function<void()>& question) {
        delayTimer.stop();
        if (shown) {
            shown = false;
            onEnd();
        }
        const auto afterwards = [&] {
            if (slow) {
                onSlow();
                shown = true;
            } else {
                delayTimer.start(delay);
            }
        };
        try {
            question();
        } catch (...) {
            afterwards();
            throw;
        }
        afterwards();
    });

    std::exception_ptr failure;
    std::unique_ptr<QThread> worker(QThread::create([&work, &failure, &session, progress] {
        workSession = &session;
        certservice::ChunkObserver chunks;
        certservice::StageObserver stages;
        if (progress != nullptr) {
            chunks = [progress](qint64 done, qint64 total) {
                progress->total = total;
                progress->done = done;
                if (progress->cancelled) {
                    throw WorkCancelled();
                }
            };
            stages = [progress](const QString& waitingFor) {
                progress->SetStage(waitingFor);
                if (progress->cancelled) {
                    throw WorkCancelled();
                }
            };
        }
        const certservice::ChunkObserverScope chunkScope(std::move(chunks));
        const certservice::StageObserverScope stageScope(std::move(stages));
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        workSession = nullptr;
    }));
    QObject::connect(worker.get(), &QThread::finished, &waiting, &QEventLoop::quit, Qt::QueuedConnection);
    // A finish signalled before the loop runs is seen here.
    QTimer finishCheck;
    QObject::connect(&finishCheck, &QTimer::timeout, &waiting, [&] {
        if (worker->isFinished()) {
            waiting.quit();
        }
    });
    QObject::connect(&delayTimer, &QTimer::timeout, &waiting, [&] {
        if (!worker->isFinished()) {
            slow = true;
            onSlow();
            shown = true;
            // Again with user input, for the dialog's button.
            waiting.quit();
        }
    });
    worker->start();
    delayTimer.start(delay);
    finishCheck.start(50);
    while (!worker->isFinished()) {
        // Before the dialog, a click must not start a second command over
        // this one; once it is up, it keeps input from the window itself.
        waiting.exec(slow ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    }
    worker->wait();
    delayTimer.stop();
    finishCheck.stop();
    if (shown) {
        onEnd();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void RunOnGuiThread(const std::function<void()>& call) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() == application->thread()) {
        call();
        return;
    }
    if (workSession != nullptr) {
        workSession->Ask(call);
        return;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        application,
        [&] {
            try {
                call();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure) {
        std::rethrow_exception(failure);
    }
}
