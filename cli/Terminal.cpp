#include "CoreOnly.h"

#include "Terminal.h"

#include "Interruption.h"
#include "Output.h"

#include "SecretText.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace cli {
namespace {

class TerminalDescriptor {
public:
    TerminalDescriptor() : fd_(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY)) {}
    ~TerminalDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    TerminalDescriptor(const TerminalDescriptor&) = delete;
    TerminalDescriptor& operator=(const TerminalDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The terminal's settings as they were before echo went off, for the signal
// handler: a signal ends the process without unwinding, so the destructor
// alone would leave the user's terminal without echo. One prompt at a time.
int echoFd = -1;
termios echoSaved{};
volatile std::sig_atomic_t echoChanged = 0;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previousActions[std::size(kEndingSignals)];

void RestoreEchoAndEnd(int signal) {
    if (echoChanged != 0) {
        const int saved = errno;
        ::tcsetattr(echoFd, TCSAFLUSH, &echoSaved);
        // The line typed so far was not echoed: the shell's prompt starts on
        // a line of its own.
        [[maybe_unused]] const ssize_t written = ::write(echoFd, "\n", 1);
        errno = saved;
    }
    // Then what the signal would have done without this handler: it is
    // blocked while the handler runs, and is delivered again on return.
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        if (kEndingSignals[i] == signal) {
            ::sigaction(signal, &previousActions[i], nullptr);
        }
    }
    ::raise(signal);
}

// Echo off for the life of this object; back on on every way out: when
// reading ends or fails, and when Ctrl-C, the quit key, a hang-up or a kill ends
// the process at the prompt. A signal the process ignores stays ignored.
class EchoOff {
public:
    explicit EchoOff(int fd) {
        if (::tcgetattr(fd, &echoSaved) != 0) {
            return;
        }
        echoFd = fd;
        struct sigaction restoring {};
        restoring.sa_handler = &RestoreEchoAndEnd;
        ::sigemptyset(&restoring.sa_mask);
        for (const int signal : kEndingSignals) {
            ::sigaddset(&restoring.sa_mask, signal);
        }
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
            ::sigaction(kEndingSignals[i], nullptr, &previousActions[i]);
            if (previousActions[i].sa_handler != SIG_IGN) {
                ::sigaction(kEndingSignals[i], &restoring, nullptr);
            }
        }
        // Marked before the change: restoring settings not yet changed is
        // harmless, missing a change is not.
        echoChanged = 1;
        termios quiet = echoSaved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        active_ = ::tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
        if (!active_) {
            Uninstall();
        }
    }
    ~EchoOff() {
        if (active_) {
            // Settings first, then the handlers: a signal in between still
            // finds echo back on.
            ::tcsetattr(echoFd, TCSAFLUSH, &echoSaved);
            Uninstall();
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    static void Uninstall() {
        echoChanged = 0;
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
            ::sigaction(kEndingSignals[i], &previousActions[i], nullptr);
        }
    }

    bool active_ = false;
};

void WriteAll(int fd, const QByteArray& bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t done = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return;
        }
        written += done;
    }
}

}  // namespace

std::optional<QByteArray> AskOnTerminal(const QString& prompt, bool secret) {
    const TerminalDescriptor terminal;
    if (terminal.get() < 0) {
        return std::nullopt;
    }
    // The prompt names a file or a token, as others named them; its own
    // line ends (a question over its [s/N]) stay.
    WriteAll(terminal.get(), Visible(prompt, Keep::kLayout).toUtf8());
    std::optional<EchoOff> echoOff;
    if (secret) {
        echoOff.emplace(terminal.get());
    }
    // Byte by byte into one buffer, so no part of a password is left
    // behind in a buffer of the C library.
    QByteArray line;
    line.reserve(256);
    for (;;) {
        char byte = 0;
        const ssize_t got = ::read(terminal.get(), &byte, 1);
        if (got < 0 && errno == EINTR) {
            if (InterruptRequested()) {
                Wipe(line);
                throw Interrupted();
            }
            continue;
        }
        if (got <= 0 || byte == '\n') {
            break;
        }
        if (line.size() == line.capacity()) {
            // Growing would leave the old buffer unwiped: move by hand.
            QByteArray larger;
            larger.reserve(line.capacity() * 2);
            larger.append(line);
            Wipe(line);
            line = std::move(larger);
        }
        line.append(byte);
    }
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    return line;
}

}  // namespace cli
