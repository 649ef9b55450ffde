#include "CoreOnly.h"

#include "Terminal.h"

#include "Interruption.h"

#include "SecretText.h"

#include <cerrno>
#include <fcntl.h>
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

// Echo off for the life of this object; back on also when reading fails.
class EchoOff {
public:
    explicit EchoOff(int fd) : fd_(fd) {
        if (::tcgetattr(fd_, &saved_) == 0) {
            termios quiet = saved_;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            quiet.c_lflag |= ECHONL;
            active_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
        }
    }
    ~EchoOff() {
        if (active_) {
            ::tcsetattr(fd_, TCSAFLUSH, &saved_);
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    int fd_;
    termios saved_{};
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
    WriteAll(terminal.get(), prompt.toUtf8());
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
