#include "LongWork.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>

void RunOnWorkerThread(const std::function<void()>& work, std::chrono::milliseconds delay,
                       const std::function<void()>& onSlow, const std::function<void()>& onEnd) {
    std::exception_ptr failure;
    std::unique_ptr<QThread> worker(QThread::create([&work, &failure] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop waiting;
    // Queued: the loop quits once it runs, even if the work ends before.
    QObject::connect(worker.get(), &QThread::finished, &waiting, &QEventLoop::quit, Qt::QueuedConnection);
    bool slow = false;
    QTimer delayTimer;
    delayTimer.setSingleShot(true);
    QObject::connect(&delayTimer, &QTimer::timeout, &waiting, [&] {
        if (worker->isRunning()) {
            slow = true;
            onSlow();
        }
    });
    worker->start();
    delayTimer.start(delay);
    // A click meanwhile must not start a second command over this one.
    waiting.exec(QEventLoop::ExcludeUserInputEvents);
    delayTimer.stop();
    worker->wait();
    if (slow) {
        onEnd();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}
