// chancela-cli beside broken PKCS #11 drivers (tests/support/BadPkcs11Module.cpp)
// registered in chancela.conf: one that aborts, one that segfaults, one
// that hands back no function list, one that exits when loaded and one that
// hangs are each tried in the probe, skipped and named with their reason by
// "tokens", while the SoftHSM token beside them still lists and signs; a
// driver's file that changes is tried again; where the probe cannot run, no
// module is loaded untried.

#include "OpensslTool.h"
#include "TestStores.h"
#include "ToolRun.h"
#include "TokenPki.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace tokentest;

using testpki::Thumbprint;

namespace {

// Runs the tool as a child process over one SoftHSM token and a settings list of broken drivers,
// and reads its verdicts from the JSON that "tokens" prints. The fixture is built once and shared,
// so a test that registers another driver puts this list back at its end. The rows on broken
// drivers share one kept run, and each adds a second run to compare with it. Tests that need a
// driver with no earlier verdict copy a module to a path of their own.
const QStringList kBadModules{QStringLiteral(CHANCELA_BAD_ABORT), QStringLiteral(CHANCELA_BAD_SEGFAULT),
                              QStringLiteral(CHANCELA_BAD_NULL_LIST), QStringLiteral(CHANCELA_BAD_EXIT),
                              QStringLiteral(CHANCELA_BAD_HANG)};

// The reason "tokens --json" gives for the module at path, or "(loaded)".
QString FailureOf(const CliRun& run, const QString& path) {
    // Output that is not JSON, or has no "modules", becomes an empty array here, so the caller's
    // comparison fails showing "(not listed)" next to the expected reason.
    const QJsonArray modules =
        QJsonDocument::fromJson(run.out.toUtf8()).object().value(QStringLiteral("modules")).toArray();
    for (const QJsonValue& module : modules) {
        if (module[QStringLiteral("path")].toString() == path) {
            // "loaded" decides first: a failure text beside a true "loaded" would be ignored, and
            // a module neither loaded nor explained gives an empty string, which matches no
            // expected reason.
            return module[QStringLiteral("loaded")].toBool() ? QStringLiteral("(loaded)")
                                                             : module[QStringLiteral("failure")].toString();
        }
    }
    return QStringLiteral("(not listed)");
}

}  // namespace

// Qt Test calls initTestCase first and then the other slots in the order declared here, so the
// settings one test leaves are those the next starts from.
class ForeignDriversTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void badDriverSkipped_data();
    void badDriverSkipped();
    void goodTokenStillListsAndSigns();
    void changedDriverTriedAgain();
    void withoutTheProbeNothingLoads();

private:
    // Runs the tool on the first call and hands back the same result afterwards, so the wait for
    // the hanging driver is not repeated here for each row. The result belongs to the settings of
    // that first call; a test that changes them calls RunCli itself.
    const CliRun& Tokens() {
        if (!tokens_) {
            tokens_ = RunCli({QStringLiteral("tokens"), QStringLiteral("--json")});
        }
        return *tokens_;
    }

    std::unique_ptr<QTemporaryDir> files_;
    Pki pki_;
    // Empty until Tokens() is first called.
    std::optional<CliRun> tokens_;
};

void ForeignDriversTest::initTestCase() {
    // Holds the fixture's files and the driver copies of the later tests; the folder goes when the
    // test object is destroyed.
    files_ = std::make_unique<QTemporaryDir>(storetest::ScratchFolder() + QStringLiteral("/files-XXXXXX"));
    pki_ = SetUp(files_->path());
    // The folder handed over is the parent of configFolder: for "/x/conf" it is "/x". SoftHSM
    // comes in through p11-kit and the broken drivers through the settings, so both ways of
    // registering a module are in play at once.
    softhsm::RegisterWithP11Kit(QStringLiteral("chancela-teste"), softhsm::ModulePath(),
                                QFileInfo(certservice::CurrentPaths().configFolder).path());
    softhsm::RegisterInSettings(kBadModules);
}

void ForeignDriversTest::badDriverSkipped_data() {
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("reason");
    // The reasons are compared whole, so a change of wording in the tool, or of the signal, exit
    // code or time limit it reports, has to be made here too.
    QTest::newRow("abort in C_Initialize") << CHANCELA_BAD_ABORT << "o driver caiu em C_Initialize (sinal SIGABRT)";
    QTest::newRow("segfault in C_GetSlotList")
        << CHANCELA_BAD_SEGFAULT << "o driver caiu em C_GetSlotList (sinal SIGSEGV)";
    QTest::newRow("no function list") << CHANCELA_BAD_NULL_LIST << "C_GetFunctionList não devolveu a lista de funções";
    QTest::newRow("exit when loaded")
        << CHANCELA_BAD_EXIT << "o driver encerrou o processo ao ser carregado (código de saída 3)";
    QTest::newRow("hang in C_Initialize") << CHANCELA_BAD_HANG << "o driver não respondeu em 5 s, em C_Initialize";
}

void ForeignDriversTest::badDriverSkipped() {
    QFETCH(QString, module);
    QFETCH(QString, reason);
    const CliRun& run = Tokens();
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QCOMPARE(FailureOf(run, module), reason);
    // Checked in every row on the same run: a broken neighbour must not cost the good module its
    // place.
    QCOMPARE(FailureOf(run, softhsm::ModulePath()), QStringLiteral("(loaded)"));
    // The same verdict from the cache on the next run, and in the log.
    const CliRun again = RunCli({QStringLiteral("tokens"), QStringLiteral("--json")});
    QCOMPARE(FailureOf(again, module), reason);
    // Only contained, not equal, because the error output of one run can carry the lines of the
    // other broken drivers as well.
    QVERIFY2(again.err.contains(reason), qPrintable(again.err));
}

void ForeignDriversTest::goodTokenStillListsAndSigns() {
    const CliRun list = RunCli({QStringLiteral("list"), QStringLiteral("My")});
    QVERIFY2(list.code == 0, qPrintable(list.err));
    // Empty parts are skipped, so the newline that ends the output does not count as a fourth
    // line.
    QCOMPARE(list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 3);

    QTemporaryDir work(storetest::ScratchFolder() + QStringLiteral("/work-XXXXXX"));
    const QString document = work.filePath(QStringLiteral("contrato.txt"));
    QFile file(document);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("Contrato de locação") > 0);
    // Closing flushes QFile's buffer; without it the child could read an empty document and sign
    // that.
    file.close();
    // The command line carries the name of the environment variable, and the PIN itself travels
    // only in the child's environment. The certificate is chosen by thumbprint, so its place in
    // the list does not matter.
    const CliRun sign = RunCli({QStringLiteral("sign"), QStringLiteral("--cert"), Thumbprint(pki_.rsa.certificateDer),
                                QStringLiteral("--pin-env"), QStringLiteral("PIN_DO_TOKEN"), document},
                               {{QStringLiteral("PIN_DO_TOKEN"), kRsaPin}}, work.path());
    QVERIFY2(sign.code == 0, qPrintable(sign.err));
    // OpenSSL gives a second opinion, independent of the tool. The signature is detached, so
    // -content supplies the signed bytes; -binary keeps them from being converted as text, and
    // "-purpose any" lifts the S/MIME purpose check that cms applies by default.
    const ToolRun verified =
        RunOpenssl({QStringLiteral("cms"), QStringLiteral("-verify"), QStringLiteral("-binary"),
                    QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"), document + ".p7s",
                    QStringLiteral("-content"), document, QStringLiteral("-CAfile"), pki_.rootPem,
                    QStringLiteral("-purpose"), QStringLiteral("any"), QStringLiteral("-out"), QStringLiteral("/dev/null")});
    QVERIFY2(verified.exitCode == 0, verified.errors.constData());
}

// Keeps the path and swaps the file behind it. The two modules fail for different reasons, so a
// verdict remembered by path alone would show up as SIGABRT in the second comparison.
void ForeignDriversTest::changedDriverTriedAgain() {
    const QString driver = files_->filePath(QStringLiteral("libdriver.so"));
    QVERIFY(QFile::copy(QStringLiteral(CHANCELA_BAD_ABORT), driver));
    softhsm::RegisterInSettings({driver});
    QCOMPARE(FailureOf(RunCli({QStringLiteral("tokens"), QStringLiteral("--json")}), driver),
             QStringLiteral("o driver caiu em C_Initialize (sinal SIGABRT)"));
    // A new driver installed over the old one.
    QVERIFY(QFile::remove(driver));
    // QFile::copy does not overwrite, which is why the old driver is removed first.
    QVERIFY(QFile::copy(QStringLiteral(CHANCELA_BAD_NULL_LIST), driver));
    QCOMPARE(FailureOf(RunCli({QStringLiteral("tokens"), QStringLiteral("--json")}), driver),
             QStringLiteral("C_GetFunctionList não devolveu a lista de funções"));
    softhsm::RegisterInSettings(kBadModules);
}

void ForeignDriversTest::withoutTheProbeNothingLoads() {
    // A driver not tried yet: loaded here untried, it would take the tool down.
    const QString driver = files_->filePath(QStringLiteral("libnovo.so"));
    QVERIFY(QFile::copy(QStringLiteral(CHANCELA_BAD_NULL_LIST), driver));
    softhsm::RegisterInSettings({driver});
    // Nothing is ever created at this path, so starting the probe from it fails.
    const QString missing = files_->filePath(QStringLiteral("sem-verificador"));
    const CliRun run = RunCli({QStringLiteral("tokens"), QStringLiteral("--json")},
                              {{QStringLiteral("CHANCELA_PKCS11_PROBE"), missing}});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    const QString failure = FailureOf(run, driver);
    // Only the start and the end are fixed; what stands between them, after the colon, is left
    // open. The run as a whole still has to exit with 0.
    QVERIFY2(failure.startsWith(QStringLiteral("o verificador de módulos (%1) não pôde ser executado: ").arg(missing)) &&
                 failure.endsWith(QStringLiteral("; o módulo não foi carregado")),
             qPrintable(failure));
    // Not kept: with the probe back, the driver is tried.
    QCOMPARE(FailureOf(RunCli({QStringLiteral("tokens"), QStringLiteral("--json")}), driver),
             QStringLiteral("C_GetFunctionList não devolveu a lista de funções"));
    softhsm::RegisterInSettings(kBadModules);
}

QTEST_GUILESS_MAIN(ForeignDriversTest)
#include "tst_foreign_drivers.moc"
