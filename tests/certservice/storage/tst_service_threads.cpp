// The service used from several threads at once: each thread has its own
// connection, a change of paths from any thread reaches every other one, and
// no mix of listing, adding with a key and SetPaths can deadlock.

#include "TestStores.h"

#include "OpenSslPtr.h"
#include "StoreAdmin.h"
#include "TestPki.h"
#include "storage/KeyVault.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>

using namespace certservice;

namespace {

testpki::Issued MakeIssued(const QString& commonName) {
    testpki::CertificateProfile profile;
    profile.subject = {{QStringLiteral("CN"), commonName}};
    return testpki::Make(profile);
}

// Runs work on a thread of its own and keeps the first failure for the test
// thread, which alone may report it.
class Worker {
public:
    explicit Worker(std::function<void()> work)
        : thread_(QThread::create([this, work = std::move(work)] {
              try {
                  work();
              } catch (const CertServiceError& error) {
                  failure_ = error.message() + QStringLiteral(" [") + error.detail() + QLatin1Char(']');
              } catch (const std::exception& error) {
                  failure_ = QString::fromUtf8(error.what());
              }
          })) {
        thread_->start();
    }
    ~Worker() { Join(); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    bool Running() const { return thread_->isRunning(); }
    // A thread that does not end is a deadlock: no test may go on over it,
    // and a blocked thread cannot be stopped, so the process ends here.
    void Join() {
        if (!thread_->wait(QDeadlineTimer(60000))) {
            std::fputs("A thread using the service did not finish within 60 s: deadlock.\n", stderr);
            std::abort();
        }
    }
    const QString& failure() const { return failure_; }

private:
    QString failure_;
    std::unique_ptr<QThread> thread_;
};

// How many of this process's open files are the given one.
int OpenDescriptorsOf(const QString& path) {
    const QString target = QFileInfo(path).canonicalFilePath();
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget() == target) {
            ++count;
        }
    }
    return count;
}

// Whether the certificate's stored key opens with the store key of the place
// it is stored at: one sealed under another place's store key is lost.
bool KeyOpens(const QByteArray& der) {
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.constData());
    const X509Ptr x509(d2i_X509(nullptr, &cursor, der.size()));
    try {
        const auto key = storage::PrivateKeyFor(x509.get());
        return key && key->key;
    } catch (const CertServiceError&) {
        return false;
    }
}

QSet<QByteArray> Contents(const ServicePaths& paths, const QString& storeName) {
    SetPaths(paths);
    const QList<QByteArray> certificates = CertificatesInStore(storeName);
    return {certificates.begin(), certificates.end()};
}

}  // namespace

class ServiceThreadsTest : public QObject {
    Q_OBJECT

private slots:
    void listingAddingAndSetPathsAtOnceFinish();
    void connectionClosesWhenItsThreadEnds();
    void setPathsOnOneThreadMovesTheOthers();
};

// SetPaths used to take the paths lock and then the connection's, while a
// first store access took them the other way round: these threads met in a
// deadlock at once. Every certificate added lands in exactly one of the two
// places, whichever was current when its operation began, and its key is
// sealed under that place's store key.
void ServiceThreadsTest::listingAddingAndSetPathsAtOnceFinish() {
    const ServicePaths first = storetest::UseFreshStores();
    const ServicePaths second = storetest::UseFreshStores();
    constexpr int kEach = 15;
    QList<testpki::Issued> withKeys;
    QList<QByteArray> withoutKeys;
    for (int i = 0; i < kEach; ++i) {
        withKeys.append(MakeIssued(QStringLiteral("Pessoal %1").arg(i)));
        withoutKeys.append(MakeIssued(QStringLiteral("Outro %1").arg(i)).certificateDer);
    }

    // The paths change on a thread of its own too, so that a deadlock stops
    // the test at the deadline instead of hanging it.
    std::atomic<bool> working{true};
    std::atomic<int> switches{0};
    Worker mover([&] {
        while (working) {
            SetPaths(switches % 2 == 0 ? first : second);
            // Mostly a bare change, so the listers reopen at once.
            if (switches % 16 == 0) {
                CertificatesInStore(QStringLiteral("CA"));
            }
            ++switches;
            QThread::yieldCurrentThread();
        }
    });
    // The workers begin once the paths are on the move.
    while (switches < 2 && mover.Running()) {
        QThread::yieldCurrentThread();
    }
    const int switchesBefore = switches;
    std::atomic<int> listings{0};
    Worker lister([&] {
        // Mostly first accesses: the paths have changed since the last one.
        for (int i = 0; i < 300; ++i) {
            CertificatesInStore(QStringLiteral("Root"));
        }
    });
    Worker adderWithKeys([&] {
        for (const testpki::Issued& issued : std::as_const(withKeys)) {
            AddToStore(QStringLiteral("My"), issued.certificateDer, issued.privateKeyDer);
            storetest::Names(QStringLiteral("My"));
            ++listings;
        }
    });
    Worker adderAndLister([&] {
        for (const QByteArray& der : std::as_const(withoutKeys)) {
            AddToStore(QStringLiteral("AddressBook"), der);
            CertificatesInStore(QStringLiteral("Root"));
            ++listings;
        }
    });
    lister.Join();
    adderWithKeys.Join();
    adderAndLister.Join();
    const int switchesAfter = switches;
    working = false;
    mover.Join();
    QCOMPARE(mover.failure(), QString());
    QCOMPARE(lister.failure(), QString());
    QCOMPARE(adderWithKeys.failure(), QString());
    QCOMPARE(adderAndLister.failure(), QString());
    QCOMPARE(listings.load(), 2 * kEach);
    QVERIFY(switchesAfter > switchesBefore);

    const QSet<QByteArray> myFirst = Contents(first, QStringLiteral("My"));
    const QSet<QByteArray> mySecond = Contents(second, QStringLiteral("My"));
    const QSet<QByteArray> bookFirst = Contents(first, QStringLiteral("AddressBook"));
    const QSet<QByteArray> bookSecond = Contents(second, QStringLiteral("AddressBook"));
    QSet<QByteArray> expectedMy;
    for (const testpki::Issued& issued : std::as_const(withKeys)) {
        expectedMy.insert(issued.certificateDer);
    }
    QVERIFY(!myFirst.intersects(mySecond));
    QCOMPARE(myFirst + mySecond, expectedMy);
    for (const auto& [paths, certificates] : {std::pair{first, myFirst}, std::pair{second, mySecond}}) {
        SetPaths(paths);
        for (const QByteArray& der : certificates) {
            QVERIFY2(KeyOpens(der), qPrintable(paths.dataFolder));
        }
    }
    QVERIFY(!bookFirst.intersects(bookSecond));
    QCOMPARE(bookFirst + bookSecond, QSet<QByteArray>(withoutKeys.begin(), withoutKeys.end()));
}

// Every long command runs on a thread of its own: a connection left behind
// by each would use up the process's files.
void ServiceThreadsTest::connectionClosesWhenItsThreadEnds() {
    const ServicePaths paths = storetest::UseFreshStores();
    const QString database = paths.dataFolder + QStringLiteral("/stores.sqlite");
    int openWhileRunning = -1;
    {
        Worker lister([&] {
            CertificatesInStore(QStringLiteral("My"));
            openWhileRunning = OpenDescriptorsOf(database);
        });
        lister.Join();
        QCOMPARE(lister.failure(), QString());
    }
    QCOMPARE(openWhileRunning, 1);
    // QThread::wait() returns as the work ends, a moment before the thread's
    // own objects are destroyed.
    QTRY_COMPARE(OpenDescriptorsOf(database), 0);
}

void ServiceThreadsTest::setPathsOnOneThreadMovesTheOthers() {
    const ServicePaths first = storetest::UseFreshStores();
    const QByteArray root = testpki::MakeRoot(QStringLiteral("Raiz")).certificateDer;
    AddToStore(QStringLiteral("Root"), root);
    QCOMPARE(CertificatesInStore(QStringLiteral("Root")), QList<QByteArray>{root});

    // This thread's connection is open at the first place; another thread
    // moves the stores, and this thread's next access follows.
    ServicePaths second;
    {
        Worker mover([&] { second = storetest::UseFreshStores(); });
        mover.Join();
    }
    QCOMPARE(CertificatesInStore(QStringLiteral("Root")), QList<QByteArray>());
    QVERIFY(QFile::exists(second.dataFolder + QStringLiteral("/stores.sqlite")));
    QCOMPARE(OpenDescriptorsOf(first.dataFolder + QStringLiteral("/stores.sqlite")), 0);

    SetPaths(first);
    QCOMPARE(CertificatesInStore(QStringLiteral("Root")), QList<QByteArray>{root});
}

QTEST_GUILESS_MAIN(ServiceThreadsTest)

#include "tst_service_threads.moc"
