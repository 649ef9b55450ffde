#pragma once

// Ctrl-C and the progress line of long reads. While a command runs, SIGINT
// does not end the process at once: it is noted, and the work stops at the
// next chunk of the file it reads (or the question or the server it waits
// on) by throwing Interrupted, so that every file being written is let go
// unnamed and the terminal is restored. The tool then exits with kInterrupted.

#include "ContentString.h"
#include "WorkStage.h"

#include <exception>

namespace cli {

class Interrupted : public std::exception {
public:
    const char* what() const noexcept override { return "interrompido"; }
};

// Whether Ctrl-C has been pressed since the command started.
bool InterruptRequested() noexcept;

// For a worker thread of a batch: throws Interrupted at the next chunk once
// Ctrl-C was pressed (the progress line is the main thread's alone).
certservice::ChunkObserver InterruptCheck();
// The same for its waits.
certservice::StageObserver InterruptStageCheck();

// For the command's run: catches SIGINT, and reports each chunk read (a
// line on standard error, redrawn in place, when that is a terminal, the
// file is large and the output is not JSON), throwing Interrupted once
// Ctrl-C was pressed. The default SIGINT comes back when it goes.
class CommandInterruption {
public:
    explicit CommandInterruption(bool json);
    ~CommandInterruption();
    CommandInterruption(const CommandInterruption&) = delete;
    CommandInterruption& operator=(const CommandInterruption&) = delete;
};

}  // namespace cli
