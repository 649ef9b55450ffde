/*
 * Decides whether a driver may be loaded by letting a child process try it first. ProbeModule
 * takes the identity of the module's file and returns a kept verdict if path and identity still
 * match; otherwise RunProbe starts the probe, reads its report from a pipe and weighs it together
 * with how the process ended. A result goes to the cache only when it comes from the module's own
 * behaviour and the file stayed the same during the trial. An empty text means "may be loaded"
 * throughout, so a refusal has to carry a reason.
 */
#include "ModuleProbe.h"

#include "SystemError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace certservice::token {

namespace {

// What names a module's file: a new build, a reinstalled driver or another
// file put at the same path is tried again.
struct FileIdentity {
    qint64 device = 0;
    qint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;

    // One line without a line break, since it is stored as a line of the verdict file and compared
    // there byte for byte.
    QByteArray Text() const {
        return QByteArray::number(device) + ' ' + QByteArray::number(inode) + ' ' + QByteArray::number(size) + ' ' +
               QByteArray::number(modifiedNs);
    }
};

// stat follows links, so a link has the identity of its target. Without an identity, ProbeModule
// neither reads nor writes the cache and runs the probe each time.
std::optional<FileIdentity> IdentityOf(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return std::nullopt;
    }
    // The time is joined into nanoseconds: 5 s and 20 ns give 5000000020, so two builds within one
    // second still differ.
    return FileIdentity{static_cast<qint64>(status.st_dev), static_cast<qint64>(status.st_ino),
                        static_cast<qint64>(status.st_size),
                        static_cast<qint64>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

QString CacheFolder() {
    const QString given = qEnvironmentVariable("XDG_CACHE_HOME");
    const QString base = !given.isEmpty() && QDir::isAbsolutePath(given) ? given : QDir::homePath() + "/.cache";
    return base + QStringLiteral("/chancela/pkcs11");
}

// One file per module path: "identity\nok" or "identity\nfail\nreason".
QString VerdictFile(const QString& path) {
    // Hashing turns a path with slashes into one flat file name. Half of the 64 hex digits is
    // kept, and the full path is written inside the file to be checked on reading.
    const QByteArray name = QCryptographicHash::hash(QFile::encodeName(path), QCryptographicHash::Sha256).toHex();
    return CacheFolder() + QLatin1Char('/') + QString::fromLatin1(name.left(32));
}

struct Verdict {
    bool fromModule = false;  // the module's own doing, so worth keeping
    QString refusal;          // empty: may be loaded
};

// nullopt means "nothing usable, run the probe", which is not the same as an empty string, the
// kept permission to load.
std::optional<QString> KeptVerdict(const QString& path, const FileIdentity& identity) {
    QFile file(VerdictFile(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QList<QByteArray> lines = file.read(64 * 1024).split('\n');
    // The lines are path, identity, result and, for a refusal, its reason. "ok" with its final
    // line break splits into four parts, the last one empty.
    if (lines.size() < 3 || QFile::decodeName(lines[0]) != path || lines[1] != identity.Text()) {
        return std::nullopt;
    }
    if (lines[2] == "ok") {
        return QString();
    }
    // A "fail" without a reason is not used: returned as an empty string it would read as
    // permission to load.
    if (lines[2] == "fail" && lines.size() >= 4 && !lines[3].isEmpty()) {
        return QString::fromUtf8(lines[3]);
    }
    return std::nullopt;
}

void KeepVerdict(const QString& path, const FileIdentity& identity, const QString& refusal) {
    if (!QDir().mkpath(CacheFolder())) {
        return;  // tried again next time: no harm but the delay
    }
    QFile::setPermissions(CacheFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // QSaveFile writes to a temporary file and renames it in commit, so another process reading at
    // the same time sees the old verdict or the whole new one.
    QSaveFile file(VerdictFile(path));
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    QByteArray text = QFile::encodeName(path) + '\n' + identity.Text() + '\n';
    // simplified() turns line breaks into spaces, which keeps the reason on the single line that
    // KeptVerdict reads back.
    text += refusal.isEmpty() ? QByteArray("ok\n") : "fail\n" + refusal.simplified().toUtf8() + '\n';
    file.write(text);
    file.commit();
}

QString SignalName(int signal) {
    // The abbreviation comes without its prefix, "SEGV" for signal 11, and is null for a number
    // the C library does not know, which is then shown as it is.
    const char* abbreviation = ::sigabbrev_np(signal);
    return abbreviation != nullptr ? QStringLiteral("SIG") + QString::fromLatin1(abbreviation)
                                   : QString::number(signal);
}

// Where the probe was when it stopped, as a part of the reason.
QString Where(const QString& step) {
    if (step.isEmpty() || step == QLatin1String("dlopen")) {
        return QStringLiteral("ao ser carregado");
    }
    if (step == QLatin1String("exit")) {
        return QStringLiteral("ao terminar o processo");
    }
    return QStringLiteral("em ") + step;
}

// Owns one descriptor, with -1 for none. It cannot be copied, as two owners would close the same
// number twice; RunProbe relies on it to close the pipe on each return.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) noexcept : fd_(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const noexcept { return fd_; }
    void Reset(int fd = -1) noexcept {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

// Runs the probe once and turns its report and exit status into a verdict. Reading the report and
// waiting for the exit share one deadline, so the probe gets kProbeTimeLimit in total and not for
// each step.
Verdict RunProbe(const QString& path) {
    const QString probe = ProbeExecutable();
    // These refusals say nothing about the module itself, so fromModule is false and the next call
    // tries again.
    const auto notRun = [&probe](const QString& why) {
        return Verdict{false, QStringLiteral("o verificador de módulos (%1) não pôde ser executado: %2; "
                                             "o módulo não foi carregado")
                                  .arg(probe, why)};
    };
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return notRun(SystemErrorPhrase(errno));
    }
    Descriptor readEnd(ends[0]);
    // The child's descriptor 3 is the write end: kept above 3 here, so the
    // dup2 below always makes a fresh descriptor without close-on-exec.
    Descriptor writeEnd(::fcntl(ends[1], F_DUPFD_CLOEXEC, 4));
    ::close(ends[1]);
    if (writeEnd.get() < 0) {
        return notRun(SystemErrorPhrase(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A driver's chatter is not the program's output.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 3);
    // Named variables, because the argument array points into their bytes until posix_spawn
    // returns.
    const QByteArray program = QFile::encodeName(probe);
    const QByteArray module = QFile::encodeName(path);
    char* arguments[] = {const_cast<char*>(program.constData()), const_cast<char*>(module.constData()), nullptr};
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, program.constData(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy must go before reading: while a write end is open here, read would never
    // see the end of the report.
    writeEnd.Reset();
    // posix_spawn returns the error number itself, so errno is not consulted here.
    if (spawned != 0) {
        return notRun(SystemErrorPhrase(spawned));
    }

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + kProbeTimeLimit;
    const auto remaining = [&deadline] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Never below zero, since poll takes a negative timeout as "wait without limit".
        return static_cast<int>(std::max<long long>(left, 0));
    };
    QByteArray report;
    for (;;) {
        pollfd watched{readEnd.get(), POLLIN, 0};
        const int ready = ::poll(&watched, 1, remaining());
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;  // the time is up
        }
        char buffer[1024];
        const ssize_t got = ::read(readEnd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Also bounds memory: once more than 64 KiB have been gathered, a driver that keeps
        // writing is no longer read.
        if (got <= 0 || report.size() > 64 * 1024) {
            break;  // it exited (or something it started holds the pipe)
        }
        report.append(buffer, got);
    }
    int status = 0;
    pid_t waited = 0;
    // Exited, or about to: the report ends when it does.
    while ((waited = ::waitpid(child, &status, WNOHANG)) == 0 && remaining() > 0) {
        ::usleep(10000);
    }
    bool hung = false;
    // Still running at the deadline. SIGKILL cannot be caught or ignored, and the blocking waitpid
    // then collects the child so that no zombie stays behind.
    if (waited == 0) {
        hung = true;
        ::kill(child, SIGKILL);
        while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        }
    }

    QString step;
    QString verdict;
    // The last line of each kind counts: "step dlopen" followed by "step exit" leaves "exit", the
    // place where the probe stopped.
    for (const QByteArray& line : report.split('\n')) {
        if (line.startsWith("step ")) {
            step = QString::fromUtf8(line.mid(5));
        } else if (line == "ok" || line.startsWith("fail ")) {
            verdict = QString::fromUtf8(line);
        }
    }
    // The order of these cases matters. A hung probe was ended by the SIGKILL above, so testing
    // for signals first would report it as a crash.
    if (hung) {
        return {true, QStringLiteral("o driver não respondeu em %1 s, %2")
                          .arg(kProbeTimeLimit.count() / 1000)
                          .arg(Where(step))};
    }
    if (waited > 0 && WIFSIGNALED(status)) {
        return {true, QStringLiteral("o driver caiu %1 (sinal %2)").arg(Where(step), SignalName(WTERMSIG(status)))};
    }
    // Comes before the exit code, as the probe's own reason tells more than a number.
    if (verdict.startsWith(QLatin1String("fail "))) {
        return {true, verdict.mid(5)};
    }
    if (waited > 0 && WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        return {true, QStringLiteral("o driver encerrou o processo %1 (código de saída %2)")
                          .arg(Where(step))
                          .arg(WEXITSTATUS(status))};
    }
    // Reached only after signals and non-zero exits are ruled out: a driver that passes its checks
    // and then crashes on the way out is still refused.
    if (verdict == QLatin1String("ok")) {
        return {true, QString()};
    }
    // Not even a first step was reported, so nothing ties the failure to the module and the
    // verdict is not kept.
    if (step.isEmpty()) {
        return notRun(QStringLiteral("ele não respondeu"));
    }
    // Exit 0 before its checks were done: the driver called exit() itself.
    return {true, QStringLiteral("o driver encerrou o processo %1").arg(Where(step))};
}

}  // namespace

QString ProbeExecutable() {
    const QString given = qEnvironmentVariable("CHANCELA_PKCS11_PROBE");
    if (!given.isEmpty()) {
        return given;
    }
    std::error_code error;
    const std::filesystem::path running = std::filesystem::read_symlink("/proc/self/exe", error);
    // The path comes from the running binary, whatever the working directory: a program in
    // /usr/bin gives /usr/lib/chancela/chancela-pkcs11-probe.
    const QString folder = QFileInfo(QFile::decodeName(running.c_str())).absolutePath();
    return QDir::cleanPath(folder + QStringLiteral("/../lib/chancela/chancela-pkcs11-probe"));
}

QString ProbeModule(const QString& path) {
    const std::optional<FileIdentity> identity = IdentityOf(path);
    if (identity) {
        if (std::optional<QString> kept = KeptVerdict(path, *identity)) {
            return *kept;
        }
    }
    const Verdict verdict = RunProbe(path);
    // Kept only for the file that was tried: one replaced meanwhile is
    // tried again next time.
    const std::optional<FileIdentity> after = IdentityOf(path);
    if (verdict.fromModule && identity && after && after->Text() == identity->Text()) {
        KeepVerdict(path, *identity, verdict.refusal);
    }
    return verdict.refusal;
}

}  // namespace certservice::token
