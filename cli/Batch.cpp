#include "CoreOnly.h"

#include "Batch.h"

#include "Arguments.h"
#include "ExitCode.h"
#include "Interruption.h"
#include "Output.h"

#include "ContentString.h"
#include "WholeFileWriter.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace cli {
namespace {

void Report(Output& output, const QString& file, const FileResult& result) {
    for (qsizetype i = 0; i < result.lines.size(); ++i) {
        output.Result(i == 0 && result.namedFirst ? QStringLiteral("%1: %2").arg(Visible(file), result.lines[i])
                                                  : result.lines[i]);
    }
    if (!result.problem.isEmpty()) {
        output.Message(QStringLiteral("%1: %2").arg(Visible(file), result.problem));
    }
    if (!output.json()) {
        return;
    }
    QJsonObject json = result.json;
    json.insert(QStringLiteral("file"), file);
    json.insert(QStringLiteral("ok"), result.code == kSuccess);
    if (!result.problem.isEmpty()) {
        json.insert(QStringLiteral("error"), result.problem);
        json.insert(QStringLiteral("errorCode"), result.problemCode);
    }
    output.Append(QStringLiteral("results"), json);
}

void ReportFailure(Output& output, const QString& file, const CommandFailure& failure) {
    output.Message(QStringLiteral("%1: %2").arg(Visible(file), failure.message), failure.detail);
    output.Append(QStringLiteral("results"),
                  QJsonObject{{QStringLiteral("file"), file}, {QStringLiteral("ok"), false},
                              {QStringLiteral("error"), failure.message}, {QStringLiteral("errorCode"), failure.errorCode}});
}

}  // namespace

namespace {

// What one file came to: its result, a failure to report, or an exception
// that ends the batch (Ctrl-C).
struct Outcome {
    std::optional<FileResult> result;
    std::optional<CommandFailure> failure;
    std::exception_ptr end;
    bool done = false;
};

// The same on every thread, one at a time or at once.
Outcome Attempt(const std::function<FileResult(const QString&)>& work, const QString& file) {
    Outcome outcome;
    try {
        outcome.result = work(file);
    } catch (const Interrupted&) {
        // Ctrl-C ends the whole batch, not just this file.
        outcome.end = std::current_exception();
    } catch (...) {
        // Out of memory on this file too: its memory is free again, and
        // the next file may fit.
        outcome.failure = DescribeCommandFailure(std::current_exception());
    }
    outcome.done = true;
    return outcome;
}

// Reports a file's outcome in its turn; false when it ends the batch.
bool ReportOutcome(Output& output, const QString& file, const Outcome& outcome, int& worst) {
    if (outcome.end) {
        return false;
    }
    if (outcome.result) {
        Report(output, file, *outcome.result);
        worst = Worse(worst, outcome.result->code);
    } else {
        ReportFailure(output, file, *outcome.failure);
        worst = Worse(worst, outcome.failure->code);
    }
    return true;
}

int RunInParallel(const QStringList& files, Output& output, const std::function<FileResult(const QString&)>& work,
                  int jobs) {
    std::vector<Outcome> outcomes(static_cast<std::size_t>(files.size()));
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<qsizetype> next{0};
    std::atomic<bool> stop{false};
    const auto worker = [&] {
        // Ctrl-C stops each thread at its next chunk too.
        const certservice::ChunkObserverScope interruption(InterruptCheck());
        const certservice::StageObserverScope waits(InterruptStageCheck());
        for (qsizetype i = next++; i < files.size() && !stop; i = next++) {
            Outcome outcome = Attempt(work, files[i]);
            if (outcome.end) {
                stop = true;
            }
            const std::lock_guard lock(mutex);
            outcomes[static_cast<std::size_t>(i)] = std::move(outcome);
            finished.notify_all();
        }
    };
    std::vector<std::thread> threads;
    const int count = std::min<qsizetype>(jobs, files.size());
    for (int i = 0; i < count; ++i) {
        threads.emplace_back(worker);
    }
    // Lines in the order given, each as soon as its file and those before
    // it are done.
    int worst = kSuccess;
    std::exception_ptr end;
    for (std::size_t i = 0; i < outcomes.size() && !end; ++i) {
        std::unique_lock lock(mutex);
        // Files are taken in order: every one before a file that ended the
        // batch was taken, and is finished.
        finished.wait(lock, [&] { return outcomes[i].done; });
        Outcome outcome = std::move(outcomes[i]);
        lock.unlock();
        if (!ReportOutcome(output, files[static_cast<qsizetype>(i)], outcome, worst)) {
            end = outcome.end;
        }
    }
    stop = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (end) {
        std::rethrow_exception(end);
    }
    return worst;
}

// One at a time, the outputs held unnamed until a group is complete: the
// group's outcomes wait, and a file whose output cannot be named fails.
int RunHoldingNames(const QStringList& files, Output& output, const std::function<FileResult(const QString&)>& work) {
    certservice::HeldNames held;
    std::vector<Outcome> waiting;
    qsizetype first = 0;  // the position of waiting's first file
    int worst = kSuccess;
    const auto nameAndReport = [&] {
        for (const certservice::HeldNames::Failure& failure : held.NameHeld()) {
            Outcome& outcome = waiting[static_cast<std::size_t>(failure.item - first)];
            outcome.result.reset();
            outcome.failure = DescribeCommandFailure(failure.error);
        }
        std::exception_ptr end;
        for (std::size_t i = 0; i < waiting.size() && !end; ++i) {
            if (!ReportOutcome(output, files[first + static_cast<qsizetype>(i)], waiting[i], worst)) {
                end = waiting[i].end;
            }
        }
        first += static_cast<qsizetype>(waiting.size());
        waiting.clear();
        if (end) {
            std::rethrow_exception(end);
        }
    };
    for (qsizetype i = 0; i < files.size(); ++i) {
        held.SetItem(i);
        waiting.push_back(Attempt(work, files[i]));
        // Ctrl-C: what was complete before it is still named.
        if (waiting.back().end || held.Full() || i + 1 == files.size()) {
            nameAndReport();
        }
    }
    return worst;
}

}  // namespace

int JobsOf(const Arguments& arguments) {
    if (!arguments.Has(QStringLiteral("--jobs"))) {
        return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    }
    bool number = false;
    const int jobs = arguments.Value(QStringLiteral("--jobs")).toInt(&number);
    if (!number || jobs < 1) {
        throw UsageError(QStringLiteral("--jobs espera um número inteiro a partir de 1, não \"%1\".")
                             .arg(arguments.Value(QStringLiteral("--jobs"))));
    }
    return jobs;
}

int RunOverFiles(const QStringList& files, Output& output, const std::function<FileResult(const QString&)>& work,
                 int jobs, Outputs outputs) {
    // Many outputs into one folder: it is searched for leftovers once.
    std::optional<certservice::WriteBatch> writes;
    if (files.size() > 1) {
        writes.emplace();
    }
    if (jobs > 1 && files.size() > 1) {
        return RunInParallel(files, output, work, jobs);
    }
    if (outputs == Outputs::Independent && files.size() > 1) {
        return RunHoldingNames(files, output, work);
    }
    int worst = kSuccess;
    for (const QString& file : files) {
        const Outcome outcome = Attempt(work, file);
        if (!ReportOutcome(output, file, outcome, worst)) {
            std::rethrow_exception(outcome.end);
        }
    }
    return worst;
}

}  // namespace cli
