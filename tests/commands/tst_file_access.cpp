// Whole-file reading under a shared lock and the service's one whole-file
// writer, on real files: locks held by other processes, folders the process
// may not write (also when it runs as root), names that are no regular file
// or a symbolic link, file modes, a writer killed halfway, and what counts
// as the same file.

#if defined(QT_WIDGETS_LIB) || defined(QT_GUI_LIB)
#error "This test shows the command layer without widgets: Qt Gui or Qt Widgets is linked in."
#endif

#include "ExclusiveRead.h"
#include "FileNames.h"
#include "ServiceErrors.h"
#include "TestFiles.h"
#include "TestStores.h"
#include "WholeFileWriter.h"
#include "WithoutPermissionOverride.h"
#include "files/UnnamedFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <optional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using certservice::FileAccess;
using certservice::WriteWholeFile;
using testfiles::WriteAll;

namespace {

// What the file holds; a missing file reads as a text no test writes, not
// as an empty one.
QByteArray Contents(const QString& path) { return testfiles::ReadAll(path, "(não pôde ser lido)"); }

QByteArray RandomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(size);  // the same bytes on every run
    for (char& byte : bytes) {
        byte = static_cast<char>(generator.bounded(256));
    }
    return bytes;
}

// Another process that holds a flock on a file (LOCK_EX as a writer,
// LOCK_SH as a reader) until it is destroyed. The child only locks, reports
// and waits for the pipe to close.
class LockHolder {
public:
    explicit LockHolder(const QString& path, int operation = LOCK_EX) {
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
            const char held = fd >= 0 && ::flock(fd, operation) == 0 ? '1' : '0';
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

// util-linux's flock(1) holding a shared lock on a file while it sleeps,
// as a script that reads the file might: `flock -s FILE sleep SECONDS`.
class FlockCommand {
public:
    FlockCommand(const QString& path, int seconds) {
        process_.start(QStringLiteral("flock"),
                       {QStringLiteral("-s"), path, QStringLiteral("sleep"), QString::number(seconds)});
        // Held once no other process can lock the file exclusively.
        for (int tries = 0; tries < 500 && process_.state() != QProcess::NotRunning; ++tries) {
            if (!AnotherProcessCanLock(path)) {
                held_ = true;
                return;
            }
            QTest::qWait(10);
        }
    }
    ~FlockCommand() {
        process_.kill();
        process_.waitForFinished();
    }
    FlockCommand(const FlockCommand&) = delete;
    FlockCommand& operator=(const FlockCommand&) = delete;

    bool held() const { return held_; }

private:
    QProcess process_;
    bool held_ = false;
};

// Sets the process's umask while it lives.
class Umask {
public:
    explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
    ~Umask() { ::umask(saved_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t saved_;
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

bool IsSymbolicLink(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

void Link(const QString& pointsTo, const QString& path) {
    QCOMPARE(::symlink(QFile::encodeName(pointsTo).constData(), QFile::encodeName(path).constData()), 0);
}

// Every name in the folder, hidden ones too.
QStringList Names(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Whether this file system makes unnamed files (O_TMPFILE).
bool HasUnnamedFiles(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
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

    // ------------------------------------------------------ file names ---

    // A name's bytes come back from its QString as they were; UTF-8 reads
    // as Qt reads it, and each byte of what is no UTF-8 (however it fails)
    // is one character of its own.
    void fileNameBytesRoundTrip_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("escaped");
        QTest::newRow("UTF-8") << QByteArray("relatório 😀.pdf") << QStringLiteral("relatório 😀.pdf") << 0;
        QTest::newRow("cp1252") << QByteArray("\xff\xfe inv.txt") << QString() << 2;
        QTest::newRow("cp1252 beside UTF-8") << QByteArray("ação-\xe7\xe3o") << QString() << 2;
        QTest::newRow("overlong /") << QByteArray("\xc0\xaf") << QString() << 2;
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << QString() << 3;
        QTest::newRow("cut short at the end") << QByteArray("a\xe2\x82") << QString() << 2;
        QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << QString() << 4;
        QTest::newRow("four bytes, then a stray byte") << QByteArray("😀\xdc") << QString() << 1;
    }
    void fileNameBytesRoundTrip() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(int, escaped);
        const QString read = certservice::FileNameFromBytes(bytes);
        if (!name.isEmpty()) {
            QCOMPARE(read, name);
        }
        qsizetype lone = 0;
        for (qsizetype i = 0; i < read.size(); ++i) {
            lone += read[i].isLowSurrogate() && (i == 0 || !read[i - 1].isHighSurrogate()) ? 1 : 0;
        }
        QCOMPARE(lone, escaped);
        QCOMPARE(certservice::FileNameBytes(read), bytes);
        // And the file is found by it.
        const QByteArray path = QFile::encodeName(folder_->path()) + '/' + bytes;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
        QVERIFY(certservice::IsFile(Path(read)));
        QVERIFY(certservice::NameIsTaken(Path(read)));
        ::unlink(path.constData());
    }

    // ----------------------------------------------------- locked read ---

    void readGivesEveryByte_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("NUL, CR LF and bytes above 0x7F") << QByteArray("a\0b\r\n\xff\xfe\x80", 8);
        QTest::newRow("larger than one read") << RandomBytes(3 * 1024 * 1024 + 17);
    }
    void readGivesEveryByte() {
        QFETCH(QByteArray, bytes);
        WriteAll(Path(QStringLiteral("documento.bin")), bytes);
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
        WriteAll(path, "conteúdo");
        {
            const LockHolder holder(path);
            QVERIFY(holder.held());
            QCOMPARE_SERVICE_ERROR([&] { commands::ReadWholeFileExclusively(path); },
                                   ReadFailure(path, QStringLiteral("outro programa está usando o arquivo")));
        }
        QCOMPARE(commands::ReadWholeFileExclusively(path), QByteArray("conteúdo"));
    }

    // Readers share the file: another reading of this program (its shared
    // lock, in another process) or a script reading under flock -s does not
    // keep this one out.
    void readersShareTheFile_data() {
        QTest::addColumn<bool>("flockCommand");
        QTest::newRow("another reader of this program") << false;
        QTest::newRow("flock -s of util-linux") << true;
    }
    void readersShareTheFile() {
        QFETCH(bool, flockCommand);
        const QString path = Path(QStringLiteral("lido por dois.txt"));
        WriteAll(path, "conteúdo");
        std::unique_ptr<LockHolder> reader;
        std::unique_ptr<FlockCommand> script;
        if (flockCommand) {
            script = std::make_unique<FlockCommand>(path, 60);
            QVERIFY(script->held());
        } else {
            reader = std::make_unique<LockHolder>(path, LOCK_SH);
            QVERIFY(reader->held());
        }
        QCOMPARE_SERVICE_ERROR([&] { QCOMPARE(commands::ReadWholeFileExclusively(path), QByteArray("conteúdo")); },
                               kNoServiceError);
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
        WriteAll(Path(QStringLiteral("arquivo.txt")), "x");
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
        WriteAll(path, old);
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        WriteWholeFile(path, replacement, FileAccess::Usual);
        QVERIFY(Contents(path) == replacement);
        QCOMPARE(ModeOf(path), 0600U);
        QCOMPARE(QDir(folder_->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("assinatura.p7s")});
    }

    // Pieces of every size, as OpenSSL and the Base64 writer hand them
    // over: small ones are gathered, large ones go straight on; the file
    // is every piece in order either way.
    void writeKeepsEveryPieceInOrder_data() {
        QTest::addColumn<QList<int>>("sizes");
        constexpr int kMiB = 1024 * 1024;
        QTest::newRow("OpenSSL's 4 KiB, past a gathered write") << QList<int>(600, 4096);
        QTest::newRow("Base64 lines of 66") << QList<int>(40000, 66);
        QTest::newRow("small, then one larger than a gathered write") << QList<int>{1, 4096, 3 * kMiB + 5, 7};
        QTest::newRow("filling a gathered write exactly") << QList<int>{kMiB - 10, 10, kMiB, 1};
        QTest::newRow("one byte short, then two") << QList<int>{kMiB - 1, 2, kMiB - 1};
        QTest::newRow("empty pieces between") << QList<int>{0, 5, 0, kMiB, 0};
    }
    void writeKeepsEveryPieceInOrder() {
        QFETCH(QList<int>, sizes);
        const QString path = Path(QStringLiteral("conteudo.bin"));
        QByteArray expected;
        std::vector<QByteArray> pieces;
        for (const int size : sizes) {
            pieces.push_back(RandomBytes(size));
            expected += pieces.back();
        }
        certservice::WriteProducedFile(
            path,
            [&](const certservice::PieceWriter& write) {
                for (const QByteArray& piece : pieces) {
                    write(piece);
                }
            },
            FileAccess::OwnerOnly);
        QVERIFY(Contents(path) == expected);
    }

    // A producer that patches bytes it wrote before (a signed image's header
    // fields): the patch lands where it is meant, whether those bytes are
    // still gathered, on disk, or across the two, and the rest is as written.
    // A patch past what was written fails the write and leaves the old file.
    void overwritePatchesBytesWrittenBefore_data() {
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("fits");
        constexpr int kMiB = 1024 * 1024;
        QTest::newRow("still gathered") << QList<int>{100, 4096} << qint64{90} << 12 << true;
        QTest::newRow("on disk, after a large piece") << QList<int>{300, 3 * kMiB, 7} << qint64{64} << 8 << true;
        QTest::newRow("across what is on disk and what is gathered")
            << QList<int>{2 * kMiB, 10, 20} << qint64{2 * kMiB - 4} << 8 << true;
        QTest::newRow("past gathered writes, through several") << QList<int>(600, 4096) << qint64{kMiB - 3} << 70000 << true;
        QTest::newRow("the last bytes") << QList<int>{kMiB, 5} << qint64{kMiB + 1} << 4 << true;
        QTest::newRow("one past the end") << QList<int>{kMiB, 5} << qint64{kMiB + 2} << 4 << false;
        QTest::newRow("before the start") << QList<int>{16} << qint64{-1} << 4 << false;
    }
    void overwritePatchesBytesWrittenBefore() {
        QFETCH(QList<int>, sizes);
        QFETCH(qint64, offset);
        QFETCH(int, length);
        QFETCH(bool, fits);
        const QString path = Path(QStringLiteral("remendado.bin"));
        WriteWholeFile(path, "antigo", FileAccess::Usual);
        QByteArray expected;
        std::vector<QByteArray> pieces;
        for (const int size : sizes) {
            pieces.push_back(RandomBytes(size));
            expected += pieces.back();
        }
        const QByteArray patch = RandomBytes(length);
        const auto produce = [&] {
            certservice::WriteProducedFile(
                path,
                [&](const certservice::PieceWriter& write, const certservice::WrittenBytesPatcher& overwrite) {
                    for (const QByteArray& piece : pieces) {
                        write(piece);
                    }
                    overwrite(offset, patch);
                },
                FileAccess::Usual);
        };
        if (!fits) {
            QCOMPARE_SERVICE_ERROR_KIND(produce, certservice::ErrorKind::Internal);
            QCOMPARE(Contents(path), QByteArray("antigo"));
            QCOMPARE(Names(folder_->path()), QStringList{QStringLiteral("remendado.bin")});
            return;
        }
        produce();
        expected.replace(offset, length, patch);
        QVERIFY(Contents(path) == expected);
    }

    void writeCreatesANewFile() {
        const QString path = Path(QStringLiteral("novo.txt"));
        WriteWholeFile(path, "novo", FileAccess::Usual);
        QCOMPARE(Contents(path), QByteArray("novo"));
    }

    // A new file takes the umask's mode, an existing one keeps its own; a
    // file for the user alone (a key, recovered plaintext) is 0600 whatever
    // the umask and whatever the old file had.
    void writeGivesEachFileItsMode_data() {
        QTest::addColumn<int>("access");
        QTest::addColumn<QString>("before");  // "", "0644", "0640" or "link"
        QTest::addColumn<int>("umask");
        QTest::addColumn<int>("mode");
        const int usual = static_cast<int>(FileAccess::Usual);
        const int ownerOnly = static_cast<int>(FileAccess::OwnerOnly);
        QTest::newRow("usual, new, umask 022") << usual << "" << 022 << 0644;
        QTest::newRow("usual, new, umask 077") << usual << "" << 077 << 0600;
        QTest::newRow("usual, over a 0640 file, umask 022") << usual << "0640" << 022 << 0640;
        QTest::newRow("usual, over a link, umask 022") << usual << "link" << 022 << 0644;
        QTest::newRow("owner only, new, umask 022") << ownerOnly << "" << 022 << 0600;
        QTest::newRow("owner only, over a 0644 file, umask 022") << ownerOnly << "0644" << 022 << 0600;
        QTest::newRow("owner only, over a 0644 file, umask 077") << ownerOnly << "0644" << 077 << 0600;
        QTest::newRow("owner only, over a link, umask 000") << ownerOnly << "link" << 0 << 0600;
    }
    void writeGivesEachFileItsMode() {
        QFETCH(int, access);
        QFETCH(QString, before);
        QFETCH(int, umask);
        QFETCH(int, mode);
        const QString path = Path(QStringLiteral("saida.bin"));
        const QString other = Path(QStringLiteral("outro.bin"));
        WriteAll(other, "outro");
        QVERIFY(QFile::setPermissions(other, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                 QFile::ReadOther | QFile::WriteOther));
        if (before == QLatin1String("link")) {
            Link(other, path);
        } else if (!before.isEmpty()) {
            WriteAll(path, "antigo");
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), before.toUInt(nullptr, 8)), 0);
        }
        {
            const Umask mask(static_cast<mode_t>(umask));
            WriteWholeFile(path, "novo", static_cast<FileAccess>(access));
        }
        QCOMPARE(Contents(path), QByteArray("novo"));
        QCOMPARE(ModeOf(path), static_cast<unsigned>(mode));
        QCOMPARE(ModeOf(other), 0646U);  // what a link pointed to is untouched
    }

    // A symbolic link at the name is replaced by the file itself; what it
    // points to, a file or nothing, stays as it was.
    void writeReplacesALinkNotWhatItPointsTo_data() {
        QTest::addColumn<QString>("pointsTo");
        QTest::newRow("a link to a file") << "alvo.txt";
        QTest::newRow("a link that points nowhere") << "ausente.txt";
        QTest::newRow("a link to a folder") << "pasta";
    }
    void writeReplacesALinkNotWhatItPointsTo() {
        QFETCH(QString, pointsTo);
        WriteAll(Path(QStringLiteral("alvo.txt")), "o alvo");
        QVERIFY(QDir(folder_->path()).mkdir(QStringLiteral("pasta")));
        const QString path = Path(QStringLiteral("saida.pfx"));
        Link(Path(pointsTo), path);
        WriteWholeFile(path, "novo", FileAccess::OwnerOnly);
        QVERIFY(!IsSymbolicLink(path));
        QCOMPARE(Contents(path), QByteArray("novo"));
        QCOMPARE(Contents(Path(QStringLiteral("alvo.txt"))), QByteArray("o alvo"));
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("ausente.txt"))));
        QVERIFY(QDir(Path(QStringLiteral("pasta"))).isEmpty());
        QCOMPARE(Names(folder_->path()),
                 (QStringList{QStringLiteral("alvo.txt"), QStringLiteral("pasta"), QStringLiteral("saida.pfx")}));
    }

    // While the writer replaces a file it holds it locked exclusively, as
    // any program writing it would: a reader that comes meanwhile is
    // refused, and reads the new file afterwards.
    void writerKeepsReadersOutWhileItWrites() {
        const QString path = Path(QStringLiteral("assinado.p7s"));
        WriteAll(path, "antigo");
        QString refusal;
        bool otherProcessLocked = true;
        int calls = 0;
        WriteWholeFile(
            path,
            [&]() -> std::optional<QByteArrayView> {
                switch (calls++) {
                case 0: return QByteArrayView("no");
                case 1:
                    refusal = ServiceErrorOf([&] { commands::ReadWholeFileExclusively(path); });
                    otherProcessLocked = AnotherProcessCanLock(path);
                    return QByteArrayView("vo");
                default: return std::nullopt;
                }
            },
            FileAccess::Usual);
        QCOMPARE(refusal, ReadFailure(path, QStringLiteral("outro programa está usando o arquivo")));
        QVERIFY(!otherProcessLocked);
        QCOMPARE(commands::ReadWholeFileExclusively(path), QByteArray("novo"));
    }

    // A writer waits for readers holding the file (shared locks) to finish;
    // one that holds on past the wait makes the write fail, naming the file,
    // and the old contents stay.
    void writerWaitsForReaders_data() {
        QTest::addColumn<int>("readerSeconds");
        QTest::addColumn<QString>("failure");
        QTest::newRow("a reader that finishes soon") << 1 << kNoServiceError;
        QTest::newRow("a reader that holds on") << 60 << "outro programa está usando o arquivo";
    }
    void writerWaitsForReaders() {
        QFETCH(int, readerSeconds);
        QFETCH(QString, failure);
        const QString path = Path(QStringLiteral("em leitura.txt"));
        WriteAll(path, "antigo");
        const FlockCommand reader(path, readerSeconds);
        QVERIFY(reader.held());
        const bool fails = failure != kNoServiceError;
        QCOMPARE_SERVICE_ERROR([&] { WriteWholeFile(path, "novo", FileAccess::Usual); },
                               fails ? WriteFailure(path, failure) : kNoServiceError);
        QCOMPARE(Contents(path), fails ? QByteArray("antigo") : QByteArray("novo"));
        QCOMPARE(Names(folder_->path()), QStringList{QStringLiteral("em leitura.txt")});
    }

    // A writer killed halfway leaves the old file as it was, or no file,
    // and nothing beside it: the new file has no name until it is whole.
    // Where the file system has no unnamed files, the named temporary file
    // a killed writer leaves is removed by the next writer of that file,
    // also in a batch of writes whose first write into the folder, of
    // another file, found it.
    void killedWriterLeavesNothingBehind_data() {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("unnamed");
        QTest::addColumn<bool>("batch");
        QTest::newRow("new file") << false << true << false;
        QTest::newRow("over an existing file") << true << true << false;
        QTest::newRow("new file, no unnamed files") << false << false << false;
        QTest::newRow("over an existing file, no unnamed files") << true << false << false;
        QTest::newRow("over an existing file, no unnamed files, in a batch") << true << false << true;
    }
    void killedWriterLeavesNothingBehind() {
        QFETCH(bool, existing);
        QFETCH(bool, unnamed);
        QFETCH(bool, batch);
        if (unnamed && !HasUnnamedFiles(folder_->path())) {
            QSKIP("this file system makes no unnamed files (O_TMPFILE): the writer names its temporary file");
        }
        const QString path = Path(QStringLiteral("chave.pfx"));
        const QByteArray old = RandomBytes(64 * 1024);
        if (existing) {
            WriteAll(path, old);
        }
        const QByteArray piece = RandomBytes(1024 * 1024);
        certservice::files::AllowUnnamedFiles(unnamed);
        const pid_t child = ::fork();
        if (child == 0) {
            // The first piece written, then killed before the second.
            bool first = true;
            try {
                WriteWholeFile(
                    path,
                    [&]() -> std::optional<QByteArrayView> {
                        if (!first) {
                            ::raise(SIGKILL);
                        }
                        first = false;
                        return QByteArrayView(piece);
                    },
                    FileAccess::OwnerOnly);
            } catch (...) {
            }
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        const QStringList before = existing ? QStringList{QStringLiteral("chave.pfx")} : QStringList();
        QStringList left = Names(folder_->path());
        if (unnamed) {
            QCOMPARE(left, before);
        } else {
            left.removeAll(QStringLiteral("chave.pfx"));
            QCOMPARE(left.size(), 1);
            QVERIFY2(left.first().startsWith(QStringLiteral(".chave.pfx.chancela-")), qPrintable(left.first()));
        }
        if (existing) {
            QVERIFY(Contents(path) == old);
        }

        std::optional<certservice::WriteBatch> writes;
        if (batch) {
            writes.emplace();
            WriteWholeFile(Path(QStringLiteral("outra.pfx")), "outra", FileAccess::OwnerOnly);
        }
        WriteWholeFile(path, "seguinte", FileAccess::OwnerOnly);
        writes.reset();
        certservice::files::AllowUnnamedFiles(true);
        QStringList expected{QStringLiteral("chave.pfx")};
        if (batch) {
            expected.append(QStringLiteral("outra.pfx"));
        }
        QCOMPARE(Names(folder_->path()), expected);
        QCOMPARE(Contents(path), QByteArray("seguinte"));
    }

    // In a batch each folder is synced once, when the batch ends, through
    // the folder written into: one moved away meanwhile (another folder now
    // at its name) is reported then, not synced in its place; the files
    // are whole where the folder went.
    void batchSyncsEachFolderWhenItEnds() {
        QVERIFY(QDir(folder_->path()).mkdir(QStringLiteral("lote")));
        {
            const certservice::WriteBatch writes;
            WriteWholeFile(Path(QStringLiteral("lote/a.txt")), "primeiro", FileAccess::Usual);
            WriteWholeFile(Path(QStringLiteral("lote/b.txt")), "segundo", FileAccess::Usual);
            QVERIFY(QDir(folder_->path()).rename(QStringLiteral("lote"), QStringLiteral("movido")));
            QVERIFY(QDir(folder_->path()).mkdir(QStringLiteral("lote")));
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^A pasta \".*/lote\" não pôde ser sincronizada: ")));
        }
        QCOMPARE(Contents(Path(QStringLiteral("movido/a.txt"))), QByteArray("primeiro"));
        QCOMPARE(Contents(Path(QStringLiteral("movido/b.txt"))), QByteArray("segundo"));
        QCOMPARE(Names(Path(QStringLiteral("lote"))), QStringList());
    }

    // Held names: files complete but unnamed until NameHeld. Killed after
    // the whole file system was synced but before the names, the process
    // leaves none of them under its name, and the file it was to replace
    // as it was.
    void killedBeforeHeldNamesLeavesNoName() {
        if (!HasUnnamedFiles(folder_->path())) {
            QSKIP("this file system makes no unnamed files (O_TMPFILE): the writer names its temporary file");
        }
        const QString replaced = Path(QStringLiteral("b.p7s"));
        WriteAll(replaced, "antigo");
        const pid_t child = ::fork();
        if (child == 0) {
            const certservice::WriteBatch writes;
            certservice::HeldNames held;
            for (const char* name : {"a.p7s", "b.p7s", "c.p7s"}) {
                WriteWholeFile(Path(QString::fromLatin1(name)), RandomBytes(8192), FileAccess::Usual);
            }
            ::sync();
            ::raise(SIGKILL);
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        QCOMPARE(Names(folder_->path()), QStringList{QStringLiteral("b.p7s")});
        QCOMPARE(Contents(replaced), QByteArray("antigo"));
    }

    // NameHeld names every held file with its bytes; one whose folder went
    // away meanwhile fails alone, by the item it was written for, and the
    // others still get their names. Dropped unnamed, none appears.
    void heldNamesAreGivenTogether() {
        QVERIFY(QDir(folder_->path()).mkdir(QStringLiteral("some")));
        const certservice::WriteBatch writes;
        {
            certservice::HeldNames held;
            WriteWholeFile(Path(QStringLiteral("descartado.txt")), "nada", FileAccess::Usual);
        }
        QCOMPARE(Names(folder_->path()), QStringList{QStringLiteral("some")});
        certservice::HeldNames held;
        held.SetItem(0);
        WriteWholeFile(Path(QStringLiteral("a.txt")), "primeiro", FileAccess::Usual);
        held.SetItem(1);
        WriteWholeFile(Path(QStringLiteral("some/b.txt")), "segundo", FileAccess::Usual);
        held.SetItem(2);
        WriteWholeFile(Path(QStringLiteral("c.txt")), "terceiro", FileAccess::OwnerOnly);
        QCOMPARE(held.Held(), std::size_t{3});
        QCOMPARE(Names(folder_->path()), QStringList{QStringLiteral("some")});
        QVERIFY(QDir(Path(QStringLiteral("some"))).removeRecursively());
        const std::vector<certservice::HeldNames::Failure> failures = held.NameHeld();
        QCOMPARE(failures.size(), std::size_t{1});
        QCOMPARE(failures.front().item, qsizetype{1});
        try {
            std::rethrow_exception(failures.front().error);
        } catch (const certservice::CertServiceError& error) {
            QVERIFY2(error.message().contains(QStringLiteral("some/b.txt")), qPrintable(error.message()));
        }
        QCOMPARE(held.Held(), std::size_t{0});
        QCOMPARE(Names(folder_->path()), (QStringList{QStringLiteral("a.txt"), QStringLiteral("c.txt")}));
        QCOMPARE(Contents(Path(QStringLiteral("a.txt"))), QByteArray("primeiro"));
        QCOMPARE(Contents(Path(QStringLiteral("c.txt"))), QByteArray("terceiro"));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(Path(QStringLiteral("c.txt"))).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t{0600});
    }

    // The temporary file of a writer at work is no leftover: another write
    // of the same name meanwhile leaves it, and the first writer's file,
    // written last, is the one that stays.
    void writerAtWorkKeepsItsTemporaryFile() {
        const QString path = Path(QStringLiteral("relatorio.txt"));
        certservice::files::AllowUnnamedFiles(false);
        QStringList during;
        QString nested;
        int calls = 0;
        WriteWholeFile(
            path,
            [&]() -> std::optional<QByteArrayView> {
                switch (calls++) {
                case 0: return QByteArrayView("primeiro");
                case 1:
                    nested = ServiceErrorOf([&] { WriteWholeFile(path, "segundo", FileAccess::Usual); });
                    during = Names(folder_->path());
                    return std::nullopt;
                default: return std::nullopt;
                }
            },
            FileAccess::Usual);
        certservice::files::AllowUnnamedFiles(true);
        QCOMPARE(nested, kNoServiceError);
        QCOMPARE(during.size(), 2);
        QCOMPARE(during.first(), QStringLiteral(".relatorio.txt.chancela-") + during.first().right(8));
        QCOMPARE(during.last(), QStringLiteral("relatorio.txt"));
        QCOMPARE(Names(folder_->path()), QStringList{QStringLiteral("relatorio.txt")});
        QCOMPARE(Contents(path), QByteArray("primeiro"));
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
        WriteAll(Path(QStringLiteral("somente-leitura/documento.txt")), "conteúdo antigo, mais longo");
        QVERIFY(QFile::setPermissions(Path(QStringLiteral("somente-leitura")),
                                      QFile::ReadOwner | QFile::ExeOwner));
        QVERIFY(folder.mkdir(QStringLiteral("pasta")));
        QCOMPARE(::mkfifo(QFile::encodeName(Path(QStringLiteral("fila"))).constData(), 0600), 0);

        const WithoutPermissionOverride asAUser;
        if (CanCreateIn(Path(QStringLiteral("somente-leitura")))) {
            QSKIP("this process writes into a folder of mode 0555 (root without capability control)");
        }
        QCOMPARE_SERVICE_ERROR([&] { WriteWholeFile(Path(name), "novo", FileAccess::Usual); },
                               WriteFailure(Path(name), reason));
        QCOMPARE_SERVICE_ERROR_KIND([&] { WriteWholeFile(Path(name), "novo", FileAccess::Usual); },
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

    // ------------------------------------------------------ same file ---

    // Whether writing the output would replace what the input reads, as
    // the writer replaces names: a link at the output is replaced itself.
    void sameFileIsWhatTheWriteWouldReplace_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("same");
        QTest::newRow("one name") << "doc.txt" << "doc.txt" << true;
        QTest::newRow("the name through its folder again") << "doc.txt" << "pasta/../doc.txt" << true;
        QTest::newRow("a second hard link") << "doc.txt" << "outro-nome.txt" << true;
        QTest::newRow("input is a link to the output") << "link-para-doc" << "doc.txt" << true;
        QTest::newRow("output is a link to the input: the link is replaced") << "doc.txt" << "link-para-doc" << false;
        QTest::newRow("another file") << "doc.txt" << "outro.txt" << false;
        QTest::newRow("an output not written yet") << "doc.txt" << "doc.txt.p7s" << false;
        QTest::newRow("neither there yet, one name") << "nada.txt" << "nada.txt" << true;
    }
    void sameFileIsWhatTheWriteWouldReplace() {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QFETCH(bool, same);
        WriteAll(Path(QStringLiteral("doc.txt")), "documento");
        WriteAll(Path(QStringLiteral("outro.txt")), "documento");
        QVERIFY(QDir(folder_->path()).mkdir(QStringLiteral("pasta")));
        QCOMPARE(::link(QFile::encodeName(Path(QStringLiteral("doc.txt"))).constData(),
                        QFile::encodeName(Path(QStringLiteral("outro-nome.txt"))).constData()),
                 0);
        Link(QStringLiteral("doc.txt"), Path(QStringLiteral("link-para-doc")));
        QCOMPARE(certservice::SameFile(Path(input), Path(output)), same);
    }
};

QTEST_GUILESS_MAIN(FileAccessTest)
#include "tst_file_access.moc"
