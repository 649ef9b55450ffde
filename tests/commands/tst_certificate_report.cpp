// The certificate report built by the command layer alone, as a command-line
// tool would build it: no QApplication, no widget, real stores. The report
// equals the details command's golden files byte for byte, CR LF included.

#if defined(QT_WIDGETS_LIB) || defined(QT_GUI_LIB)
#error "This test shows the command layer without widgets: Qt Gui or Qt Widgets is linked in."
#endif

#include "CertificateReport.h"
#include "SelectedCertificate.h"
#include "ServiceErrors.h"
#include "TestFiles.h"
#include "TestStores.h"

#include "ServiceEnvironment.h"
#include "StoreAdmin.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <cstdlib>
#include <ctime>

using namespace certservice;

namespace {

const QString kFixtures = QStringLiteral(FIXTURES_DIR);

QByteArray Fixture(const QString& name) { return testfiles::ReadRequired(kFixtures + QLatin1Char('/') + name); }

constexpr int kMode130 = StoreOpenMode::MaximumAllowed | StoreOpenMode::ExistingOnly;

}  // namespace

class CertificateReportTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        InitialiseOpenSsl();
        // Adding the root to "Root" is a trust decision taken for the user.
        SetConfirmHook([](const QString&) { return true; });
    }

    void init() {
        storetest::UseFreshStores();
        AddToStore(QStringLiteral("My"), Fixture(QStringLiteral("assinante.der")),
                   Fixture(QStringLiteral("assinante.key.der")));
        // A second certificate before the one under test, so the report
        // shows item position + 1 and not the first one.
        AddToStore(QStringLiteral("AddressBook"), Fixture(QStringLiteral("raiz.der")));
        AddToStore(QStringLiteral("AddressBook"), Fixture(QStringLiteral("sem-extensoes.der")));
        AddToStore(QStringLiteral("Root"), Fixture(QStringLiteral("raiz.der")));
    }

    void reportOfTheSelectedCertificateMatchesGolden_data() {
        QTest::addColumn<QString>("storeName");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("golden");
        QTest::newRow("with its private key, every section") << "My" << 0 << "assinante.txt";
        QTest::newRow("second of its store, no extension") << "AddressBook" << 1 << "sem-extensoes.txt";
        QTest::newRow("root, read-only open") << "Root" << 0 << "raiz.txt";
    }
    void reportOfTheSelectedCertificateMatchesGolden() {
        QFETCH(QString, storeName);
        QFETCH(int, position);
        QFETCH(QString, golden);
        const int mode = storeName == QLatin1String("Root") ? StoreOpenMode::ReadOnly : kMode130;
        const commands::SelectedCertificate selected = commands::CertificadoSelecionado(storeName, mode, position);
        QVERIFY(selected.store != nullptr);
        const QByteArray report = commands::CertificateReport(selected.certificate).toUtf8();
        QCOMPARE(report, Fixture(golden));
        // Every line break is CR LF: no LF stands alone.
        QCOMPARE(report.count('\n'), report.count("\r\n"));
    }

    // The step every command takes from a list position: a store that does
    // not exist is not created by mode 130, and the service's message reaches
    // the caller unchanged.
    void selectingFromAStoreThatDoesNotExistFails() {
        QCOMPARE_SERVICE_ERROR([] { commands::CertificadoSelecionado(QStringLiteral("Nada"), kMode130, 0); },
                               QStringLiteral("O repositório \"Nada\" não existe."));
    }
};

int main(int argc, char** argv) {
    // Dates in the report are local; the goldens were made in UTC with the
    // "/" date separator.
    qputenv("TZ", "UTC");
    tzset();
    qputenv("LC_ALL", "C");
    QCoreApplication application(argc, argv);
    CertificateReportTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_certificate_report.moc"
