/*
 * Lets Ctrl-C stop a command at a point where it can unwind. The signal handler only sets a flag;
 * observers called for each chunk read and at each wait test it and throw Interrupted.
 * CommandInterruption installs the handler and the observers for one command, draws the progress
 * line from the same chunk reports, and takes everything down when it goes. The flag, the saved
 * signal action and the scopes are shared by the whole process, so one such object should exist at
 * a time.
 */
#include "CoreOnly.h"

#include "Interruption.h"

#include "ContentString.h"

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>

#include <unistd.h>

namespace cli {
namespace {

// volatile sig_atomic_t is the type the language lets a signal handler write; throwing or printing
// is left to ordinary code.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void NoteInterrupt(int) { interrupted = 1; }

// A progress line for files from this size on: a smaller one is read
// before a line would be seen.
constexpr qint64 kShownFrom = qint64{64} << 20;

struct sigaction previousAction {};
std::unique_ptr<certservice::ChunkObserverScope> observerScope;
std::unique_ptr<certservice::StageObserverScope> stageScope;

class ProgressLine {
public:
    explicit ProgressLine(bool shown) : shown_(shown) {}

    void Report(qint64 done, qint64 total) {
        if (!shown_ || total < kShownFrom) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        // Redraws at most every 200 ms, but the last report (done equal to total) gets through, so
        // the line is erased at the end.
        if (done < total && now - last_ < std::chrono::milliseconds(200)) {
            return;
        }
        last_ = now;
        // With 32 MiB of 128 MiB read this shows " 25% de 128 MiB lidos". total is at least
        // kShownFrom here, so the division is never by zero.
        std::fprintf(stderr, "\r%3d%% de %lld MiB lidos", static_cast<int>(done * 100 / total),
                     static_cast<long long>(total >> 20));
        if (done == total) {
            // Gone once the file is read: the command's own lines follow.
            std::fputs("\r\033[K", stderr);
        }
        std::fflush(stderr);
    }

    void Clear() {
        // last_ still at its initial value means no line was drawn, so nothing on the terminal is
        // erased.
        if (shown_ && last_ != std::chrono::steady_clock::time_point{}) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
        }
    }

private:
    const bool shown_;
    std::chrono::steady_clock::time_point last_{};
};

std::shared_ptr<ProgressLine> progressLine;

}  // namespace

bool InterruptRequested() noexcept {
    return interrupted != 0;
}

certservice::StageObserver InterruptStageCheck() {
    return [](const QString&) {
        if (interrupted != 0) {
            throw Interrupted();
        }
    };
}

certservice::ChunkObserver InterruptCheck() {
    return [](qint64, qint64) {
        if (interrupted != 0) {
            throw Interrupted();
        }
    };
}

CommandInterruption::CommandInterruption(bool json) {
    // Cleared before the handler goes in, so a Ctrl-C from an earlier command does not stop this
    // one.
    interrupted = 0;
    struct sigaction action {};
    action.sa_handler = NoteInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read waiting on the terminal returns, and sees it.
    action.sa_flags = 0;
    ::sigaction(SIGINT, &action, &previousAction);
    progressLine = std::make_shared<ProgressLine>(!json && ::isatty(STDERR_FILENO) == 1);
    // The observers hold their own share of the line, so it lives as long as they do.
    const std::shared_ptr<ProgressLine> line = progressLine;
    observerScope = std::make_unique<certservice::ChunkObserverScope>([line](qint64 done, qint64 total) {
        if (interrupted != 0) {
            line->Clear();
            throw Interrupted();
        }
        line->Report(done, total);
    });
    // A wait (a time-stamp server's answer) stops within moments too.
    stageScope = std::make_unique<certservice::StageObserverScope>([line](const QString&) {
        if (interrupted != 0) {
            line->Clear();
            throw Interrupted();
        }
    });
}

CommandInterruption::~CommandInterruption() {
    // The observers go before the line is cleared, so no report can redraw it, and the earlier
    // SIGINT action comes back last.
    stageScope.reset();
    observerScope.reset();
    if (progressLine) {
        progressLine->Clear();
    }
    progressLine.reset();
    ::sigaction(SIGINT, &previousAction, nullptr);
}

}  // namespace cli
