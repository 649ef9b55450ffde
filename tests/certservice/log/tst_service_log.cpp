// The log file: the user's only, never written through a link, and kept
// small by moving it aside past 1 MiB.

#include "ServiceLog.h"
#include "TestFiles.h"
#include "TestStores.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>

using namespace certservice;
using testfiles::ReadAll;

namespace {

// A new, empty state folder for the log, installed as the program does.
QString UseFreshLog() {
    static int serial = 0;
    const QString state = storetest::ScratchFolder() + QStringLiteral("/state-%1").arg(++serial);
    qputenv("XDG_STATE_HOME", QFile::encodeName(state));
    InstallLog();
    return state + QStringLiteral("/chancela");
}

unsigned ModeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return 0;
    }
    return info.st_mode & 07777;
}

}  // namespace

class ServiceLogTest : public QObject {
    Q_OBJECT

private slots:
    // A folder or file left wider by something else is narrowed on the next
    // message; a new one is made narrow.
    void onlyTheUserMayReadIt_data() {
        QTest::addColumn<bool>("existing");
        QTest::newRow("made by the log") << false;
        QTest::newRow("left readable by others") << true;
    }

    void onlyTheUserMayReadIt() {
        QFETCH(bool, existing);
        const QString folder = UseFreshLog();
        if (existing) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
            QFile file(folder + QStringLiteral("/chancela.log"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(::chmod(QFile::encodeName(file.fileName()).constData(), 0644) == 0);
        }
        qCWarning(chancelaLog) << "primeira mensagem";
        QCOMPARE(LogFilePath(), folder + QStringLiteral("/chancela.log"));
        QVERIFY(ReadAll(LogFilePath()).contains("warning chancela: primeira mensagem"));
        QCOMPARE(ModeOf(folder), 0700u);
        QCOMPARE(ModeOf(LogFilePath()), 0600u);
    }

    // A link in the file's place could send the log into any file the user
    // can write; it is refused, and what it points to stays as it was.
    void linkInPlaceOfTheFileIsRefused() {
        const QString folder = UseFreshLog();
        QVERIFY(QDir().mkpath(folder));
        const QString target = storetest::ScratchFolder() + QStringLiteral("/alvo.txt");
        QFile targetFile(target);
        QVERIFY(targetFile.open(QIODevice::WriteOnly));
        targetFile.write("intacto\n");
        targetFile.close();
        QVERIFY(QFile::link(target, LogFilePath()));

        qCWarning(chancelaLog) << "não deve ir para o alvo";
        QCOMPARE(ReadAll(target), QByteArray("intacto\n"));
        QVERIFY(QFileInfo(LogFilePath()).isSymLink());
    }

    // Past the cap the file moves to chancela.log.1 (replacing an older one)
    // and a new file begins: neither grows past 1 MiB, the newest entries
    // are in chancela.log and the ones before in chancela.log.1.
    void movesAsidePastOneMebibyte() {
        const QString folder = UseFreshLog();
        const QString filler(1000, QLatin1Char('x'));
        for (int i = 0; i < 2300; ++i) {
            qCWarning(chancelaLog).noquote() << QStringLiteral("entrada %1 ").arg(i, 4, 10, QLatin1Char('0'))
                                             << filler;
        }
        const QByteArray current = ReadAll(LogFilePath());
        const QByteArray previous = ReadAll(LogFilePath() + QStringLiteral(".1"));
        QVERIFY(current.size() <= 1024 * 1024);
        QVERIFY(previous.size() <= 1024 * 1024);
        QVERIFY(previous.size() > 1000 * 1000);
        QVERIFY(current.contains("entrada 2299 "));
        QVERIFY(!previous.contains("entrada 2299 "));
        // The very first entries went with the first move, now replaced.
        QVERIFY(!previous.contains("entrada 0000 ") && !current.contains("entrada 0000 "));
        QVERIFY(previous.endsWith('\n') && current.startsWith(QDateTime::currentDateTimeUtc()
                                                                  .toString(QStringLiteral("yyyy"))
                                                                  .toUtf8()));
        QCOMPARE(ModeOf(LogFilePath() + QStringLiteral(".1")), 0600u);
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
    }
};

QTEST_GUILESS_MAIN(ServiceLogTest)

#include "tst_service_log.moc"
