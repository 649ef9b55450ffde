// Where the service keeps its data, the hooks through which it reaches the
// user, its clock, and the OpenSSL providers it loads.

#include "ServiceErrors.h"
#include "TestStores.h"

#include "OpenSslPtr.h"
#include "StoreAdmin.h"
#include "TestPki.h"

#include <openssl/evp.h>

#include <QTest>

using namespace certservice;

// The order of the slots matters: setPathsMovesTheStores expects that no folders were chosen yet
// in this process, so tests that call UseFreshStores have to come after it.
class ServiceEnvironmentTest : public QObject {
    Q_OBJECT

private slots:
    void defaultPathsFollowXdg_data();
    void defaultPathsFollowXdg();
    void setPathsMovesTheStores();
    void withoutHooksNothingIsShownOrConfirmed();
    void hooksAndClockAreUsedWhenSet();
    void legacyAndDefaultProvidersAreLoaded();
};

void ServiceEnvironmentTest::defaultPathsFollowXdg_data() {
    QTest::addColumn<QByteArray>("dataHome");
    QTest::addColumn<QByteArray>("configHome");
    QTest::addColumn<QString>("dataFolder");
    QTest::addColumn<QString>("configFolder");
    const QString home = QDir::homePath();
    // The second value ends in a slash, and the expected folder has a single one before
    // "chancela".
    QTest::newRow("set") << QByteArray("/x/dados") << QByteArray("/y/conf/") << QStringLiteral("/x/dados/chancela")
                         << QStringLiteral("/y/conf/chancela");
    // Both values are empty, which XDG treats as if the variable were not set, so the folders fall
    // back to the ones under the home folder.
    QTest::newRow("unset") << QByteArray() << QByteArray() << home + QStringLiteral("/.local/share/chancela")
                           << home + QStringLiteral("/.config/chancela");
    // A relative value is invalid for XDG and ignored.
    QTest::newRow("relative") << QByteArray("dados") << QByteArray("conf")
                              << home + QStringLiteral("/.local/share/chancela")
                              << home + QStringLiteral("/.config/chancela");
}

void ServiceEnvironmentTest::defaultPathsFollowXdg() {
    QFETCH(QByteArray, dataHome);
    QFETCH(QByteArray, configHome);
    QFETCH(QString, dataFolder);
    QFETCH(QString, configFolder);
    // The variables belong to the whole process. They are put back before the comparisons, because
    // a failing QCOMPARE returns at once and would leave later tests with the row's values.
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_DATA_HOME", dataHome);
    qputenv("XDG_CONFIG_HOME", configHome);
    const ServicePaths paths = DefaultPaths();
    qputenv("XDG_DATA_HOME", savedData);
    qputenv("XDG_CONFIG_HOME", savedConfig);
    QCOMPARE(paths.dataFolder, dataFolder);
    QCOMPARE(paths.configFolder, configFolder);
}

void ServiceEnvironmentTest::setPathsMovesTheStores() {
    // A test process refuses the user's own folders until it chooses some.
    QCOMPARE(ServiceErrorOf([] { CurrentPaths(); }),
             QStringLiteral("Este processo não pode usar os repositórios do usuário: escolha as pastas com "
                            "SetPaths antes."));
    // Choosing folders lifts the refusal checked above. The database file appears there once a
    // certificate has been added.
    const ServicePaths first = storetest::UseFreshStores();
    const testpki::Issued root = testpki::MakeRoot(QStringLiteral("Raiz"));
    AddToStore(QStringLiteral("Root"), root.certificateDer);
    QVERIFY(QFile::exists(first.dataFolder + QStringLiteral("/stores.sqlite")));

    const ServicePaths elsewhere = storetest::UseFreshStores();
    QCOMPARE(CurrentPaths().dataFolder, elsewhere.dataFolder);
    QCOMPARE(CertificatesInStore(QStringLiteral("Root")), QList<QByteArray>());
    // Going back to the first folders shows the certificate again, so the stores follow the
    // current paths and keep nothing over from the folder used in between.
    SetPaths(first);
    QCOMPARE(CertificatesInStore(QStringLiteral("Root")), QList<QByteArray>{root.certificateDer});
}

void ServiceEnvironmentTest::withoutHooksNothingIsShownOrConfirmed() {
    storetest::UseFreshStores();
    SetDisplayHook(nullptr);
    SetConfirmHook(nullptr);
    AddToStore(QStringLiteral("CA"), testpki::MakeRoot(QStringLiteral("Mostrada")).certificateDer);
    try {
        storetest::ItemOf(QStringLiteral("CA"), 1)->Display();
        // Reached only when Display returns without throwing, which would mean that a missing
        // window went unnoticed.
        QFAIL("Display without a window");
    } catch (const CertServiceError& error) {
        QCOMPARE(error.message(), QStringLiteral("Não há como exibir o certificado."));
    }
    // With no hook set there is still something to call, and it answers no: what needs a
    // confirmation is refused when nobody can be asked.
    QCOMPARE(CurrentConfirmHook()(QStringLiteral("Confiar?")), false);
}

void ServiceEnvironmentTest::hooksAndClockAreUsedWhenSet() {
    storetest::UseFreshStores();
    AddToStore(QStringLiteral("CA"), testpki::MakeRoot(QStringLiteral("Mostrada")).certificateDer);
    QString shown;
    // These hooks and the clock capture local variables by reference, so they must be cleared
    // before the test ends; the lines at the end do that and check the defaults as well.
    SetDisplayHook([&](const std::shared_ptr<const ICertificate2>& certificate) {
        shown = certificate->GetInfo(CertInfo::SubjectSimpleName);
    });
    QStringList asked;
    SetConfirmHook([&](const QString& question) {
        asked.append(question);
        return true;
    });
    const QDateTime fixed(QDate(2031, 3, 4), QTime(5, 6, 7), Qt::UTC);
    SetClock([&] { return fixed; });

    storetest::ItemOf(QStringLiteral("CA"), 1)->Display();
    QCOMPARE(shown, QStringLiteral("Mostrada"));
    QCOMPARE(CurrentConfirmHook()(QStringLiteral("Confiar?")), true);
    QCOMPARE(asked, QStringList{QStringLiteral("Confiar?")});
    QCOMPARE(Now(), fixed);

    // Cleared again, the defaults are back.
    SetDisplayHook(nullptr);
    SetConfirmHook(nullptr);
    SetClock(nullptr);
    QCOMPARE(CurrentConfirmHook()(QStringLiteral("Confiar?")), false);
    // The clock is compared with a minute of tolerance, since the two times are read one after the
    // other.
    QVERIFY(qAbs(Now().secsTo(QDateTime::currentDateTimeUtc())) < 60);
}

void ServiceEnvironmentTest::legacyAndDefaultProvidersAreLoaded() {
    InitialiseOpenSsl();
    InitialiseOpenSsl();  // once is enough; again is harmless
    // MD4 comes from OpenSSL's legacy provider and SHA256 from the default one. Loading a provider
    // explicitly turns off the automatic loading of the default, so both need checking; a fetch
    // gives null when no loaded provider has the algorithm.
    for (const char* name : {"MD4", "SHA256"}) {
        const EvpMdPtr digest(EVP_MD_fetch(nullptr, name, nullptr));
        QVERIFY2(digest, name);
    }
    const EvpCipherPtr rc2(EVP_CIPHER_fetch(nullptr, "RC2-CBC", nullptr));
    QVERIFY(rc2);
}

QTEST_GUILESS_MAIN(ServiceEnvironmentTest)
#include "tst_service_environment.moc"
