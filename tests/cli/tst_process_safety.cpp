// The two programs as processes that hold secrets: neither may dump core
// (asked of the running program itself, through a library preloaded into
// it), and a signal at the tool's password prompt leaves the terminal as it
// was, with echo on (the tool run on a pseudo-terminal, as a user's shell
// runs it).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// What the kernel does with a process that is not dumpable: 0 writes no
// core for it, 2 writes one readable by root only.
bool SystemDumpsOnlyDumpableProcesses() {
    QFile setting(QStringLiteral("/proc/sys/fs/suid_dumpable"));
    return setting.open(QIODevice::ReadOnly) && setting.readAll().trimmed() == "0";
}

// argv or envp for execve, built before fork: the child may call only
// async-signal-safe functions.
class CStrings {
public:
    explicit CStrings(const QStringList& strings) {
        for (const QString& string : strings) {
            bytes_.push_back(string.toLocal8Bit());
        }
        for (QByteArray& bytes : bytes_) {
            pointers_.push_back(bytes.data());
        }
        pointers_.push_back(nullptr);
    }
    char* const* get() { return pointers_.data(); }

private:
    std::vector<QByteArray> bytes_;
    std::vector<char*> pointers_;
};

// A program started in its own session with a pseudo-terminal as its
// controlling terminal and its standard input, output and error; cores
// allowed as far as the hard limit lets them be.
struct OnTerminal {
    pid_t pid = -1;
    int master = -1;
    int terminal = -1;  // the terminal's own side, kept open to read its settings after the end

    OnTerminal() = default;
    OnTerminal(const OnTerminal&) = delete;
    OnTerminal& operator=(const OnTerminal&) = delete;
    ~OnTerminal() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        for (const int fd : {master, terminal}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    // The wait status once the program has ended; -1 when it has not in
    // the time given.
    int Wait(int seconds) {
        for (int tenths = 0; tenths < seconds * 10; ++tenths) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return status;
            }
            Drain();
            QTest::qWait(100);
        }
        return -1;
    }

    // Reads what the program wrote until text appears; false after the time.
    bool ReadUntil(const QByteArray& text, int seconds) {
        for (int tenths = 0; tenths < seconds * 10; ++tenths) {
            if (shown.contains(text)) {
                return true;
            }
            pollfd ready{master, POLLIN, 0};
            if (::poll(&ready, 1, 100) > 0) {
                Drain();
            }
        }
        return shown.contains(text);
    }

    void Drain() {
        char buffer[4096];
        for (;;) {
            pollfd ready{master, POLLIN, 0};
            if (::poll(&ready, 1, 0) <= 0) {
                return;
            }
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got <= 0) {
                return;
            }
            shown.append(buffer, got);
        }
    }

    QByteArray shown;
};

std::unique_ptr<OnTerminal> StartOnTerminal(const QString& program, const QStringList& arguments,
                                            const QString& folder, const QStringList& environment) {
    auto started = std::make_unique<OnTerminal>();
    if (::openpty(&started->master, &started->terminal, nullptr, nullptr, nullptr) != 0) {
        return nullptr;
    }
    CStrings argv(QStringList{program} + arguments);
    CStrings envp(environment);
    const QByteArray where = QFile::encodeName(folder);
    const QByteArray path = QFile::encodeName(program);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::ioctl(started->terminal, TIOCSCTTY, 0);
        ::dup2(started->terminal, 0);
        ::dup2(started->terminal, 1);
        ::dup2(started->terminal, 2);
        ::close(started->master);
        ::close(started->terminal);
        rlimit core{};
        ::getrlimit(RLIMIT_CORE, &core);
        core.rlim_cur = core.rlim_max;
        ::setrlimit(RLIMIT_CORE, &core);
        if (::chdir(where.constData()) != 0) {
            ::_exit(126);
        }
        ::execve(path.constData(), argv.get(), envp.get());
        ::_exit(127);
    }
    started->pid = pid;
    return pid > 0 ? std::move(started) : nullptr;
}

QString Describe(int status) {
    if (status == -1) {
        return QStringLiteral("still running");
    }
    if (WIFEXITED(status)) {
        return QStringLiteral("exit %1").arg(WEXITSTATUS(status));
    }
    return QStringLiteral("signal %1%2").arg(WTERMSIG(status)).arg(WCOREDUMP(status) ? " (core dumped)" : "");
}

}  // namespace

class TestProcessSafety : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> work_;

    QString Path(const QString& name) const { return QDir(work_->path()).filePath(name); }

    // The programs' environment: private folders, nothing of the test's.
    QStringList Environment(const QStringList& more = {}) const {
        const QString home = Path(QStringLiteral("home"));
        QDir().mkpath(home);
        return QStringList{QStringLiteral("HOME=") + home,
                           QStringLiteral("PATH=/usr/bin:/bin"),
                           QStringLiteral("LANG=C.UTF-8"),
                           QStringLiteral("XDG_DATA_HOME=") + home + QStringLiteral("/data"),
                           QStringLiteral("XDG_CONFIG_HOME=") + home + QStringLiteral("/config"),
                           QStringLiteral("XDG_STATE_HOME=") + home + QStringLiteral("/state"),
                           QStringLiteral("XDG_RUNTIME_DIR=") + work_->path(),
                           // The preloaded reporter comes before the
                           // sanitizer's runtime in a sanitizer build.
                           QStringLiteral("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0")} +
               more;
    }

    QStringList CoreFiles() const {
        return QDir(work_->path()).entryList({QStringLiteral("core*")}, QDir::Files);
    }

private slots:
    void init() {
        work_ = std::make_unique<QTemporaryDir>(qEnvironmentVariable("CHANCELA_TEST_SCRATCH") +
                                                QStringLiteral("/process-XXXXXX"));
        QVERIFY(work_->isValid());
        QVERIFY(QFile::setPermissions(work_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // Each program marks itself not dumpable from the start: no core file
    // and no debugger of another user can read the passwords and keys it
    // holds. Asked of the process itself, as it loads (before its main) and
    // as it ends, by a library preloaded into it.
    void programsAreNotDumpable_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("chancela-cli") << QStringLiteral(CHANCELA_CLI) << QStringList{QStringLiteral("--version")};
        QTest::newRow("chancela-cli, failing") << QStringLiteral(CHANCELA_CLI)
                                               << QStringList{QStringLiteral("assinar")};
        // Without a display the window ends at once, past its first steps.
        QTest::newRow("chancela") << QStringLiteral(CHANCELA_WINDOW) << QStringList{};
    }
    void programsAreNotDumpable() {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        const QString report = Path(QStringLiteral("dumpable.txt"));
        const std::unique_ptr<OnTerminal> started =
            StartOnTerminal(program, arguments, work_->path(),
                            Environment({QStringLiteral("LD_PRELOAD=") + QStringLiteral(CHANCELA_REPORT_DUMPABLE),
                                         QStringLiteral("CHANCELA_REPORT_DUMPABLE=") + report}));
        QVERIFY(started);
        const int status = started->Wait(60);
        QVERIFY2(status != -1 && WIFEXITED(status), qPrintable(Describe(status) + QLatin1Char('\n') +
                                                               QString::fromUtf8(started->shown)));
        QFile reported(report);
        QVERIFY2(reported.open(QIODevice::ReadOnly), qPrintable(QString::fromUtf8(started->shown)));
        QCOMPARE(reported.readAll(), QByteArray("at load: 1\nat the end: 0\n"));
    }

    // A signal while the password is typed without echo (Ctrl-C, the quit
    // key, a hang-up, a kill) ends the tool as that signal does, with the
    // terminal's echo back on, no core file and nothing written.
    void signalAtThePasswordPromptRestoresEcho_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QByteArray>("typed");  // the key that sends it; empty: kill(2)
        QTest::newRow("Ctrl-C") << int(SIGINT) << QByteArray("\x03");
        QTest::newRow("the quit key") << int(SIGQUIT) << QByteArray("\x1c");
        QTest::newRow("SIGTERM") << int(SIGTERM) << QByteArray();
        QTest::newRow("SIGHUP") << int(SIGHUP) << QByteArray();
        QTest::newRow("SIGQUIT") << int(SIGQUIT) << QByteArray();
    }
    void signalAtThePasswordPromptRestoresEcho() {
        QFETCH(int, signal);
        QFETCH(QByteArray, typed);
        QFile document(Path(QStringLiteral("doc.txt")));
        QVERIFY(document.open(QIODevice::WriteOnly));
        document.write("documento");
        document.close();

        const std::unique_ptr<OnTerminal> started =
            StartOnTerminal(QStringLiteral(CHANCELA_CLI), {QStringLiteral("encrypt"), QStringLiteral("doc.txt")},
                            work_->path(), Environment());
        QVERIFY(started);
        termios before{};
        QCOMPARE(::tcgetattr(started->terminal, &before), 0);
        QVERIFY(before.c_lflag & ECHO);
        QVERIFY2(started->ReadUntil("Senha: ", 60), started->shown.constData());
        // Echo is off while the password is typed.
        for (int tenths = 0; tenths < 50; ++tenths) {
            termios during{};
            QCOMPARE(::tcgetattr(started->terminal, &during), 0);
            if ((during.c_lflag & ECHO) == 0) {
                break;
            }
            QTest::qWait(100);
        }
        termios during{};
        QCOMPARE(::tcgetattr(started->terminal, &during), 0);
        QVERIFY((during.c_lflag & ECHO) == 0);
        QCOMPARE(::write(started->master, "segre", 5), ssize_t(5));

        if (typed.isEmpty()) {
            QCOMPARE(::kill(started->pid, signal), 0);
        } else {
            QCOMPARE(::write(started->master, typed.constData(), static_cast<size_t>(typed.size())),
                     ssize_t(typed.size()));
        }
        const int status = started->Wait(30);
        // Ctrl-C ends the tool as every interrupted command (exit 130); the
        // other signals end it as they would any program.
        const bool ended = signal == SIGINT ? status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 130
                                            : status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == signal;
        QVERIFY2(ended, qPrintable(Describe(status)));

        termios after{};
        QCOMPARE(::tcgetattr(started->terminal, &after), 0);
        QVERIFY2(after.c_lflag & ECHO, "the terminal was left without echo");
        QCOMPARE(after.c_lflag, before.c_lflag);
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("doc.txt.cripto"))));
        if (SystemDumpsOnlyDumpableProcesses()) {
            QVERIFY2(!WCOREDUMP(status), qPrintable(Describe(status)));
            QCOMPARE(CoreFiles(), QStringList());
        }
    }
};

QTEST_GUILESS_MAIN(TestProcessSafety)
#include "tst_process_safety.moc"
