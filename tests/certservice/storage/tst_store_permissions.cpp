// The store database is the user's alone: created 0700 / 0600, and refused,
// naming the path, when its folder or files let other users in.

#include "TestStores.h"

#include "StoreAdmin.h"
#include "TestPki.h"

#include <QFile>
#include <QTest>

#include <sys/stat.h>

using namespace certservice;

namespace {

int ModeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

void ChangeMode(const QString& path, int mode) {
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)), 0);
}

QString DatabaseFile() {
    return CurrentPaths().dataFolder + QStringLiteral("/stores.sqlite");
}

QString ExposedMessage(const QString& path) {
    return QStringLiteral("O repositório de certificados em \"%1\" pode ser lido ou alterado por outros usuários; "
                          "corrija as permissões (chmod 700 na pasta, chmod 600 nos arquivos).")
        .arg(path);
}

QString OpenError() {
    try {
        storetest::OpenStore(QStringLiteral("My"));
    } catch (const CertServiceError& error) {
        return error.message();
    }
    return {};
}

}  // namespace

class StorePermissionsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { storetest::UseFreshStores(); }

    void createdForTheUserOnly();
    void exposedStoreIsRefused_data();
    void exposedStoreIsRefused();
};

void StorePermissionsTest::createdForTheUserOnly() {
    // Missing parents are made 0700 too, as for any XDG folder.
    const QString parent = QFileInfo(CurrentPaths().dataFolder).path();
    QVERIFY(!QFile::exists(parent));
    QCOMPARE(storetest::OpenStore(QStringLiteral("My"))->Certificates()->Count(), 0);
    QCOMPARE(ModeOf(parent), 0700);
    QCOMPARE(ModeOf(CurrentPaths().dataFolder), 0700);
    QCOMPARE(ModeOf(DatabaseFile()), 0600);
    QCOMPARE(ModeOf(DatabaseFile() + QStringLiteral("-wal")), 0600);
    QCOMPARE(ModeOf(DatabaseFile() + QStringLiteral("-shm")), 0600);
}

void StorePermissionsTest::exposedStoreIsRefused_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("mode");
    QTest::newRow("folder readable by the group") << QStringLiteral("folder") << 0750;
    QTest::newRow("folder listable by others") << QStringLiteral("folder") << 0701;
    QTest::newRow("database readable by the group") << QStringLiteral("database") << 0640;
    QTest::newRow("database readable by others") << QStringLiteral("database") << 0604;
    QTest::newRow("database writable by the group") << QStringLiteral("database") << 0620;
}

void StorePermissionsTest::exposedStoreIsRefused() {
    QFETCH(QString, target);
    QFETCH(int, mode);
    const testpki::Issued issued = testpki::MakeRoot(QStringLiteral("Raiz"));
    AddToStore(QStringLiteral("Root"), issued.certificateDer);
    SetPaths(CurrentPaths());  // closed: the next access opens the files again

    const QString path = target == QLatin1String("folder") ? CurrentPaths().dataFolder : DatabaseFile();
    const int original = ModeOf(path);
    ChangeMode(path, mode);
    QCOMPARE(OpenError(), ExposedMessage(path));
    try {
        CertificatesInStore(QStringLiteral("Root"));
        QFAIL("the exposed store was read");
    } catch (const CertServiceError& error) {
        QCOMPARE(error.message(), ExposedMessage(path));
    }
    // Put right, the store opens with its certificate.
    ChangeMode(path, original);
    QCOMPARE(CertificatesInStore(QStringLiteral("Root")), QList<QByteArray>{issued.certificateDer});
}

QTEST_GUILESS_MAIN(StorePermissionsTest)
#include "tst_store_permissions.moc"
