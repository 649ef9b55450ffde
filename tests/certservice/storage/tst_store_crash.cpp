// A writer killed in the middle of its work leaves the store as one of its
// committed states, undamaged; two instances writing at once lose nothing.
// The writers are this binary started again with --writer.

#include "TestStores.h"

#include "StoreAdmin.h"
#include "TestPki.h"
#include "storage/KeyVault.h"
#include "storage/StoreRepository.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <csignal>
#include <cstdio>

using namespace certservice;

namespace {

// The writer and the checks share this number. The tests expect certificates / kKeyEvery keys,
// which is exact only while batch sizes are multiples of ten: a single batch of 25 would carry
// keys at 0, 10 and 20, three of them, while 25 / 10 gives 2.
constexpr int kKeyEvery = 10;  // every tenth certificate comes with its key

// The child: adds `batches` batches of `batchSize` new certificates to "My",
// each batch in one transaction, and prints "committed N" after each commit.
int RunWriter(const QString& dataFolder, const QString& configFolder, int batches, int batchSize) {
    try {
        SetPaths({dataFolder, configFolder});
        InitialiseOpenSsl();
        // Every certificate is made before the first transaction, so once progress lines appear
        // the process spends its time on store writes, where the kill is meant to land.
        std::vector<testpki::Issued> pool;
        for (int i = 0; i < batches * batchSize; ++i) {
            testpki::CertificateProfile profile;
            profile.subject = {{QStringLiteral("CN"), QStringLiteral("Escritor %1").arg(i)}};
            pool.push_back(testpki::Make(profile));
        }
        int committed = 0;
        for (int batch = 0; batch < batches; ++batch) {
            std::vector<storage::NewEntry> entries;
            // `committed` runs on across batches and doubles as the index into the pool. With
            // batches of 100, the second one takes 100 to 199 and leaves 200, a number that is
            // true only once AddEntries has returned.
            for (int i = 0; i < batchSize; ++i, ++committed) {
                const testpki::Issued& issued = pool[static_cast<std::size_t>(committed)];
                storage::NewEntry& entry = entries.emplace_back();
                entry.certificate = storage::PrepareCertificate(issued.certificateDer);
                if (committed % kKeyEvery == 0) {
                    entry.privateKey = storage::ParsePrivateKey(issued.privateKeyDer);
                }
            }
            storage::AddEntries(QStringLiteral("My"), entries);
            std::printf("committed %d\n", committed);
            // Stdout is a pipe here and so is buffered in blocks; without the flush the parent
            // would not see a commit when it happens, and a kill would lose the report.
            std::fflush(stdout);
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "writer: %s\n", error.what());
        return 1;
    }
}

struct DatabaseCheck {
    QString integrity;
    // -1 stays when the database cannot be opened, which tells that apart from an empty table. A
    // query that fails reads as 0.
    int certificates = -1;
    int properties = -1;
    int keys = -1;
};

// Opens the database with a connection of its own, as a new process would.
DatabaseCheck CheckDatabase(const QString& path) {
    DatabaseCheck check;
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database. Write
    // access lets SQLite recover a log that a killed writer left behind.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return check;
    }
    const auto query = [db](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        QString value;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
        return value;
    };
    // A sound database answers with the single row "ok"; otherwise the first problem found is kept
    // and shows up in the failed comparison.
    check.integrity = query("PRAGMA integrity_check");
    check.certificates = query("SELECT count(*) FROM certificate").toInt();
    check.properties = query("SELECT count(*) FROM certificate_property").toInt();
    check.keys = query("SELECT count(*) FROM private_key").toInt();
    sqlite3_close(db);
    return check;
}

class Writer {
public:
    Writer(const ServicePaths& paths, int batches, int batchSize) {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        // The order and number of these arguments must match what main() checks: with the program
        // name they make six.
        process_.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--writer"), paths.dataFolder, paths.configFolder, QString::number(batches),
                        QString::number(batchSize)});
    }
    // A failed QVERIFY returns from the test at once, so a writer may still be running here and
    // must not outlive the test.
    ~Writer() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    // Reads the progress lines printed so far; false when the writer ended.
    bool ReadProgress(int timeoutMs) {
        // The wait also gives false on a timeout. Lines already buffered are parsed in either
        // case, and an unfinished line stays in the buffer for the next call.
        const bool more = process_.waitForReadyRead(timeoutMs);
        while (process_.canReadLine()) {
            const QByteArray line = process_.readLine().trimmed();
            if (line.startsWith("committed ")) {
                committed_ = line.mid(10).toInt();
            }
        }
        return more;
    }

    void Kill() {
        ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
        // The process must be gone before the last read, so that committed() counts every report
        // it managed to print. What is left after that is at most a cut-off line, which is
        // dropped.
        process_.waitForFinished();
        ReadProgress(0);
        process_.readAll();
    }

    bool Finish() {
        const bool finished = process_.waitForFinished(120000);
        ReadProgress(0);
        // An exception in the writer ends it with code 1, so it counts as a failure just as a
        // crash or the timeout does.
        return finished && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }

    int committed() const { return committed_; }
    QByteArray errors() { return process_.readAllStandardError(); }
    QProcess::ExitStatus exitStatus() const { return process_.exitStatus(); }

private:
    QProcess process_;
    int committed_ = 0;
};

}  // namespace

class StoreCrashTest : public QObject {
    Q_OBJECT

private slots:
    void killedWriterLeavesACommittedState();
    void twoInstancesWriteAtOnce();
};

void StoreCrashTest::killedWriterLeavesACommittedState() {
    const ServicePaths paths = storetest::UseFreshStores();
    const QString database = paths.dataFolder + QStringLiteral("/stores.sqlite");
    constexpr int kBatch = 100;
    int total = 0;
    // Several kills, each at a random moment while batches are committed.
    for (int round = 0; round < 3; ++round) {
        Writer writer(paths, 12, kBatch);
        // Two reported batches prove that the writer is well under way, with up to ten of its
        // twelve still to come.
        while (writer.committed() < 2 * kBatch) {
            QVERIFY2(writer.ReadProgress(60000), writer.errors().constData());
        }
        QTest::qSleep(QRandomGenerator::global()->bounded(40));
        writer.Kill();
        // A writer that had completed its batches before the kill would show NormalExit, and the
        // round would have proved nothing.
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

        const DatabaseCheck check = CheckDatabase(database);
        QCOMPARE(check.integrity, QStringLiteral("ok"));
        // Whole batches only: everything reported committed, at most one
        // more batch whose report the kill cut off, never part of one.
        const int added = check.certificates - total;
        // The rounds share one store, so earlier rows are subtracted. If 300 were reported, 300 or
        // 400 added would pass, but 350 would mean a torn batch.
        QCOMPARE(added % kBatch, 0);
        QVERIFY2(added >= writer.committed() && added <= writer.committed() + kBatch,
                 qPrintable(QStringLiteral("%1 added, %2 reported").arg(added).arg(writer.committed())));
        QCOMPARE(check.properties, 4 * check.certificates);
        // Each round counts from 0 again, but whole batches of 100 bring ten keys each, so the
        // ratio holds over all rounds.
        QCOMPARE(check.keys, check.certificates / kKeyEvery);
        total = check.certificates;
    }

    // The service opens the store afterwards and goes on writing.
    SetPaths(paths);
    QCOMPARE(CertificatesInStore(QStringLiteral("My")).size(), total);
    const testpki::Issued another = testpki::MakeRoot(QStringLiteral("Depois"));
    AddToStore(QStringLiteral("My"), another.certificateDer, another.privateKeyDer);
    const auto certificates = storetest::OpenStore(QStringLiteral("My"))->Certificates();
    QCOMPARE(certificates->Count(), total + 1);
    // Items count from 1 in the order added: item 1 is the first writer's certificate 0, which has
    // a key, item 2 is its certificate 1, which has none, and the last is the one just added.
    QVERIFY(As<ICertificate2>(certificates->Item(1))->HasPrivateKey());
    QVERIFY(!As<ICertificate2>(certificates->Item(2))->HasPrivateKey());
    QVERIFY(As<ICertificate2>(certificates->Item(total + 1))->HasPrivateKey());
}

void StoreCrashTest::twoInstancesWriteAtOnce() {
    // Both start on an empty folder: they race to make the folder, the
    // database and its schema too.
    const ServicePaths paths = storetest::UseFreshStores();
    constexpr int kBatches = 8;
    constexpr int kBatch = 30;
    // The constructors do not wait for their process, so both writers are running before the first
    // Finish().
    Writer first(paths, kBatches, kBatch);
    Writer second(paths, kBatches, kBatch);
    QVERIFY2(first.Finish(), first.errors().constData());
    QVERIFY2(second.Finish(), second.errors().constData());
    QCOMPARE(first.committed(), kBatches * kBatch);
    QCOMPARE(second.committed(), kBatches * kBatch);

    const DatabaseCheck check = CheckDatabase(paths.dataFolder + QStringLiteral("/stores.sqlite"));
    QCOMPARE(check.integrity, QStringLiteral("ok"));
    // Each writer adds 8 * 30 = 240 certificates, 24 of them with keys, so 480 and 48 are
    // expected; a batch lost to a lock conflict would lower both.
    QCOMPARE(check.certificates, 2 * kBatches * kBatch);
    QCOMPARE(check.keys, check.certificates / kKeyEvery);
    SetPaths(paths);
    QCOMPARE(CertificatesInStore(QStringLiteral("My")).size(), 2 * kBatches * kBatch);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // This comes before qExec, which would take --writer for an unknown test option.
    if (argc == 6 && qstrcmp(argv[1], "--writer") == 0) {
        return RunWriter(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), atoi(argv[4]),
                         atoi(argv[5]));
    }
    StoreCrashTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_store_crash.moc"
