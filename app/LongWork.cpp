#include "LongWork.h"

#include "ContentString.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>

void RunOnWorkerThread(const std::function<void()>& work, std::chrono::milliseconds delay,
                       const std::function<void()>& onSlow, const std::function<void()>& onEnd,
                       WorkProgress* progress) {
    std::exception_ptr failure;
    std::unique_ptr<QThread> worker(QThread::create([&work, &failure, progress] {
        certservice::ChunkObserver observer;
        if (progress != nullptr) {
            observer = [progress](qint64 done, qint64 total) {
                progress->total = total;
                progress->done = done;
                if (progress->cancelled) {
                    throw WorkCancelled();
                }
            };
        }
        const certservice::ChunkObserverScope scope(std::move(observer));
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
            waiting.quit();
        }
    });
    worker->start();
    delayTimer.start(delay);
    // A click meanwhile must not start a second command over this one.
    waiting.exec(QEventLoop::ExcludeUserInputEvents);
    delayTimer.stop();
    if (slow && worker->isRunning()) {
        // The modal dialog keeps input from the window; its own button
        // takes clicks.
        QEventLoop shown;
        QObject::connect(worker.get(), &QThread::finished, &shown, &QEventLoop::quit, Qt::QueuedConnection);
        // A finish signalled before the connection is seen here.
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &shown, [&] {
            if (worker->isFinished()) {
                shown.quit();
            }
        });
        check.start(50);
        shown.exec();
    }
    worker->wait();
    if (slow) {
        onEnd();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}
