// Whole-file reading under an exclusive lock and atomic writing, on real
// files: a lock held by another process, folders the process may not write
// (also when it runs as root), names that are no regular file.

#if defined(QT_WIDGETS_LIB) || defined(QT_GUI_LIB)
#error "This test shows the command layer without widgets: Qt Gui or Qt Widgets is linked in."
#endif

#include "AtomicWrite.h"
#include "ExclusiveRead.h"
#include "ServiceErrors.h"
#include "TestStores.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(não pôde ser lido)");
}

QByteArray RandomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(size);  // the same bytes on every run
    for (char& byte : bytes) {
        byte = static_cast<char>(generator.bounded(256));
    }
    return bytes;
}

// Another process that holds an exclusive flock on a file until it is
// destroyed. The child only locks, reports and waits for the pipe to close.
class LockHolder {
public:
    explicit LockHolder(const QString& path) {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) {
            qFatal("pipe");
        }
        const QByteArray native = QFile::encodeName(path);
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(native.constData(), O_RDONLY);
            const char held = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? '1' : '0';
            (void)!::write(ready[1], &held, 1);
            char ignored;
            (void)!::read(release[0], &ignored, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char held = '0';
        held_ = ::read(ready[0], &held, 1) == 1 && held == '1';
        ::close(ready[0]);
    }
    ~LockHolder() {
        ::close(release_);
        int status = 0;
        ::waitpid(child_, &status, 0);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool held() const { return held_; }

private:
    pid_t child_ = -1;
    int release_ = -1;
    bool held_ = false;
};

// Whether another process can take the exclusive lock now.
bool AnotherProcessCanLock(const QString& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Root writes into a folder whatever its mode says. While this lives, the
// process gives up that override (CAP_DAC_OVERRIDE and its kin, effective
// set only), so a folder of mode 0555 refuses it as it refuses a user.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (::syscall(SYS_capget, &header_, saved_) != 0) {
            return;
        }
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH) | (1U << CAP_FOWNER));
        changed_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutPermissionOverride() {
        if (changed_) {
            ::syscall(SYS_capset, &header_, saved_);
        }
    }
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool changed_ = false;
};

bool CanCreateIn(const QString& folder) {
    const QByteArray probe = QFile::encodeName(folder + QStringLiteral("/.probe"));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    ::unlink(probe.constData());
    return true;
}

unsigned ModeOf(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777U : 0U;
}

QString ReadFailure(const QString& path, const QString& reason) {
    return QStringLiteral("Não foi possível abrir o arquivo \"%1\": %2.").arg(path, reason);
}

QString WriteFailure(const QString& path, const QString& reason) {
    return QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2.").arg(path, reason);
}

}  // namespace

class FileAccessTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> folder_;

    QString Path(const QString& name) const { return folder_->filePath(name); }

private slots:
    void init() {
        folder_ = std::make_unique<QTemporaryDir>(storetest::ScratchFolder() + QStringLiteral("/files-XXXXXX"));
        QVERIFY(folder_->isValid());
    }

    void cleanup() {
        // A test may leave a folder read-only; the scratch folder must go.
        for (const QString& name : QDir(folder_->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile::setPermissions(Path(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        folder_.reset();
    }

    // -------------------------------------------------- exclusive read ---

    void readGivesEveryByte_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("NUL, CR LF and bytes above 0x7F") << QByteArray("a\0b\r\n\xff\xfe\x80", 8);
        QTest::newRow("larger than one read") << RandomBytes(3 * 1024 * 1024 + 17);
    }
    void readGivesEveryByte() {
        QFETCH(QByteArray, bytes);
        WriteFile(Path(QStringLiteral("documento.bin")), bytes);
        const QByteArray read = commands::ReadWholeFileExclusively(Path(QStringLiteral("documento.bin")));
        QCOMPARE(read.size(), bytes.size());
        QVERIFY(read == bytes);
        // The lock ends with the read: another process can lock it again.
        QVERIFY(AnotherProcessCanLock(Path(QStringLiteral("documento.bin"))));
    }

    // Another process holding the file locked (as a program writing it
    // does) makes the read fail, naming the file and the reason; once the
    // lock is gone the same read succeeds.
    void readRefusesAFileLockedByAnotherProcess() {
        const QString path = Path(QStringLiteral("em uso.txt"));
        WriteFile(path, "conteúdo");
        {
            const LockHolder holder(path);
            QVERIFY(holder.held());
            QCOMPARE_SERVICE_ERROR([&] { commands::ReadWholeFileExclusively(path); },
                                   ReadFailure(path, QStringLiteral("outro programa está usando o arquivo")));
        }
        QCOMPARE(commands::ReadWholeFileExclusively(path), QByteArray("conteúdo"));
    }

    // What is not a readable regular file fails with the reason, and a
    // pipe fails at once instead of waiting for a writer, a device instead
    // of reading without end; the check alone refuses the same.
    void readRefusesWhatIsNoReadableFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "nada.txt" << "o arquivo ou a pasta não existe";
        QTest::newRow("a folder") << "pasta" << "é uma pasta, não um arquivo";
        QTest::newRow("a pipe") << "fila" << "não é um arquivo comum";
        QTest::newRow("a link to /dev/zero") << "zeros" << "não é um arquivo comum";
        QTest::newRow("below a file") << "arquivo.txt/dentro" << "uma parte do caminho não é uma pasta";
    }
    void readRefusesWhatIsNoReadableFile() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QVERIFY(QDir(folder_->path()).mkdir(QStringLiteral("pasta")));
        QCOMPARE(::mkfifo(QFile::encodeName(Path(QStringLiteral("fila"))).constData(), 0600), 0);
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), Path(QStringLiteral("zeros"))));
        WriteFile(Path(QStringLiteral("arquivo.txt")), "x");
        QCOMPARE_SERVICE_ERROR([&] { commands::ReadWholeFileExclusively(Path(name)); },
                               ReadFailure(Path(name), reason));
        QCOMPARE_SERVICE_ERROR_KIND([&] { commands::ReadWholeFileExclusively(Path(name)); },
                                    certservice::ErrorKind::Input);
        QCOMPARE_SERVICE_ERROR([&] { commands::CheckRegularFile(Path(name)); }, ReadFailure(Path(name), reason));
    }

    // --------------------------------------------------- atomic write ---

    // The new content replaces the old one whole, also when shorter, and
    // the file keeps the permissions the user gave it.
    void writeReplacesTheWholeFile_data() {
        QTest::addColumn<QByteArray>("old");
        QTest::addColumn<QByteArray>("replacement");
        QTest::newRow("shorter than the old") << RandomBytes(100000) << QByteArray("curto");
        QTest::newRow("empty") << QByteArray("antigo") << QByteArray();
        QTest::newRow("longer than the old") << QByteArray("antigo") << RandomBytes(2 * 1024 * 1024);
    }
    void writeReplacesTheWholeFile() {
        QFETCH(QByteArray, old);
        QFETCH(QByteArray, replacement);
        const QString path = Path(QStringLiteral("assinatura.p7s"));
        WriteFile(path, old);
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        commands::WriteFileAtomically(path, replacement);
        QVERIFY(Contents(path) == replacement);
        QCOMPARE(ModeOf(path), 0600U);
        QCOMPARE(QDir(folder_->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("assinatura.p7s")});
    }

    void writeCreatesANewFile() {
        const QString path = Path(QStringLiteral("novo.txt"));
        commands::WriteFileAtomically(path, "novo");
        QCOMPARE(Contents(path), QByteArray("novo"));
    }

    // A failing write names the file and the reason, leaves what was there
    // as it was and no temporary file behind.
    void failedWriteLeavesTheOldFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only folder") << "somente-leitura/documento.txt" << "permissão negada";
        QTest::newRow("missing folder") << "nenhuma/documento.txt" << "o arquivo ou a pasta não existe";
        QTest::newRow("a folder of that name") << "pasta" << "é uma pasta, não um arquivo";
        QTest::newRow("a pipe of that name") << "fila" << "não é um arquivo comum";
    }
    void failedWriteLeavesTheOldFile() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QDir folder(folder_->path());
        QVERIFY(folder.mkdir(QStringLiteral("somente-leitura")));
        WriteFile(Path(QStringLiteral("somente-leitura/documento.txt")), "conteúdo antigo, mais longo");
        QVERIFY(QFile::setPermissions(Path(QStringLiteral("somente-leitura")),
                                      QFile::ReadOwner | QFile::ExeOwner));
        QVERIFY(folder.mkdir(QStringLiteral("pasta")));
        QCOMPARE(::mkfifo(QFile::encodeName(Path(QStringLiteral("fila"))).constData(), 0600), 0);

        const WithoutPermissionOverride asAUser;
        if (CanCreateIn(Path(QStringLiteral("somente-leitura")))) {
            QSKIP("this process writes into a folder of mode 0555 (root without capability control)");
        }
        QCOMPARE_SERVICE_ERROR([&] { commands::WriteFileAtomically(Path(name), "novo"); },
                               WriteFailure(Path(name), reason));
        QCOMPARE_SERVICE_ERROR_KIND([&] { commands::WriteFileAtomically(Path(name), "novo"); },
                                    certservice::ErrorKind::Output);

        QCOMPARE(Contents(Path(QStringLiteral("somente-leitura/documento.txt"))),
                 QByteArray("conteúdo antigo, mais longo"));
        QCOMPARE(QDir(Path(QStringLiteral("somente-leitura"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("documento.txt")});
        QVERIFY(QFileInfo(Path(QStringLiteral("pasta"))).isDir());
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(Path(QStringLiteral("fila"))).constData(), &status), 0);
        QVERIFY(S_ISFIFO(status.st_mode));
        QCOMPARE(folder.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("fila"), QStringLiteral("pasta"), QStringLiteral("somente-leitura")}));
    }
};

QTEST_GUILESS_MAIN(FileAccessTest)
#include "tst_file_access.moc"
