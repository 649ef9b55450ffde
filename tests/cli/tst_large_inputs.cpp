// chancela-cli given inputs far larger than what they must be (sparse files
// of 2 and 64 GiB): a certificate file to import is refused by its size,
// named with it, before it is read; a file to verify that starts as no
// message can is refused without being read whole. The children's peak
// memory stays far below the input: read whole, 2 GiB would need more.
// Co-signing an attached message of 320 MiB streams it as signing does.

#include "StoreAdmin.h"
#include "TestPki.h"
#include "TestStores.h"
#include "ToolRun.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

using namespace tokentest;

class LargeInputsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void refusedUnread_data();
    void refusedUnread();
    void cosignStreamsAnAttachedMessage();

private:
    std::unique_ptr<QTemporaryDir> files_;
};

void LargeInputsTest::initTestCase() {
    storetest::UseFreshStores();
    const testpki::Issued root = testpki::MakeRoot(QStringLiteral("Raiz Teste"));
    const testpki::Issued signer = testpki::MakeSigner(QStringLiteral("Ana Assinante"), root);
    certservice::AddToStore(QStringLiteral("Root"), root.certificateDer);
    certservice::AddToStore(QStringLiteral("My"), signer.certificateDer, signer.privateKeyDer);
    files_ = std::make_unique<QTemporaryDir>(storetest::ScratchFolder() + QStringLiteral("/files-XXXXXX"));
}

void LargeInputsTest::refusedUnread_data() {
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("message");
    const QString tooLarge = QStringLiteral(": grande demais para um certificado, um arquivo PFX ou um repositório de "
                                            "certificados (no máximo 64,0 MiB).");
    QTest::newRow("import of 2 GiB") << QStringList{QStringLiteral("import"), QStringLiteral("CA")}
                                     << (qint64{2} << 30) << QStringLiteral(" tem 2,0 GiB") + tooLarge;
    QTest::newRow("import of 64 GiB") << QStringList{QStringLiteral("import"), QStringLiteral("CA")}
                                      << (qint64{64} << 30) << QStringLiteral(" tem 64,0 GiB") + tooLarge;
    QTest::newRow("verify of 2 GiB") << QStringList{QStringLiteral("verify")} << (qint64{2} << 30)
                                     << QStringLiteral("Os dados não são uma mensagem assinada.");
}

void LargeInputsTest::refusedUnread() {
    QFETCH(QStringList, command);
    QFETCH(qint64, size);
    QFETCH(QString, message);
    const QString input = files_->filePath(QStringLiteral("grande.cer"));
    {
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.resize(size));  // sparse: no disk, all zeros
    }
    const CliRun run = RunCli(command + QStringList{input});
    QVERIFY2(run.code != 0, qPrintable(run.out));
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    rusage usage{};
    QCOMPARE(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    QVERIFY2(usage.ru_maxrss < 256 * 1024, qPrintable(QString::number(usage.ru_maxrss)));  // KiB
    QFile::remove(input);
}

void LargeInputsTest::cosignStreamsAnAttachedMessage() {
    const QString document = files_->filePath(QStringLiteral("acervo.bin"));
    {
        QFile file(document);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.resize(qint64{320} << 20));
    }
    const CliRun sign = RunCli({QStringLiteral("sign"), QStringLiteral("--cert"), QStringLiteral("1"),
                                QStringLiteral("--attached"), document});
    QVERIFY2(sign.code == 0, qPrintable(sign.err));
    QFile::remove(document);
    const QString message = document + QStringLiteral(".p7s");
    // The same signer again, as the tool allows with --yes.
    const CliRun cosign = RunCli({QStringLiteral("cosign"), QStringLiteral("--cert"), QStringLiteral("1"),
                                  QStringLiteral("--yes"), message});
    QVERIFY2(cosign.code == 0, qPrintable(cosign.err));
    const CliRun verify = RunCli({QStringLiteral("verify"), QStringLiteral("--json"), message});
    QVERIFY2(verify.code == 0, qPrintable(verify.err));
    const QJsonObject result = QJsonDocument::fromJson(verify.out.toUtf8())
                                   .object()
                                   .value(QStringLiteral("results"))
                                   .toArray()
                                   .at(0)
                                   .toObject();
    QCOMPARE(result.value(QStringLiteral("signers")).toArray().size(), 2);
    rusage usage{};
    QCOMPARE(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    QVERIFY2(usage.ru_maxrss < 256 * 1024, qPrintable(QString::number(usage.ru_maxrss)));  // KiB
    QFile::remove(message);
}

QTEST_GUILESS_MAIN(LargeInputsTest)
#include "tst_large_inputs.moc"
