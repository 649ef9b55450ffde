// sign-pdf and verify-pdf as a child process over private stores: the
// signed copy's name, the original left alone, an output not replaced
// without --force, and verify-pdf's exit codes for a good document, one
// changed after its signature and one with no signature.

#include "CertService.h"
#include "PdfFixtures.h"
#include "ServiceEnvironment.h"
#include "StoreAdmin.h"
#include "TestFiles.h"
#include "TestPki.h"
#include "TestStores.h"
#include "ToolRun.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace certservice;
using tokentest::RunCli;

// Signs and checks small generated PDFs by running the tool as a child process, with one signer,
// issued by a test root, in stores made for this run. initTestCase fills the stores and makes the
// folder that the tests share. Each test writes a PDF under a name of its own there, so no output
// meets another test's file and is refused for existing. The tool runs inside that folder and gets
// bare file names, while the test itself reaches the same files through Path().
class TestPdfCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Set before the AddToStore calls, so that a confirmation asked for in this process is
        // answered yes with nobody at the screen. The hook lives in this process only and does not
        // reach the child processes.
        SetConfirmHook([](const QString&) { return true; });
        storetest::UseFreshStores();
        const testpki::Issued root = testpki::MakeRoot(QStringLiteral("Raiz Teste"));
        const testpki::Issued ana = testpki::MakeSigner(QStringLiteral("Ana Luíza Conceição"), root);
        // The root goes in without a key, as the end of the signer's chain. The signer goes into
        // "My" with its key and is alone there, which is why the tests can name it as "--cert 1".
        AddToStore(QStringLiteral("Root"), root.certificateDer);
        AddToStore(QStringLiteral("My"), ana.certificateDer, ana.privateKeyDer);
        folder_ = std::make_unique<QTemporaryDir>(storetest::ScratchFolder() + QStringLiteral("/pdf-XXXXXX"));
        QVERIFY(folder_->isValid());
    }

    void signThenVerify() {
        pdffixtures::Write(pdffixtures::Kind::Stream, Path(QStringLiteral("contrato.pdf")));
        // Read before signing, to show afterwards that the source is byte for byte the same.
        const QByteArray original = testfiles::ReadRequired(Path(QStringLiteral("contrato.pdf")));
        const auto made = RunCli({QStringLiteral("sign-pdf"), QStringLiteral("--cert"), QStringLiteral("1"),
                                  QStringLiteral("--json"), QStringLiteral("contrato.pdf")},
                                 {}, folder_->path());
        QVERIFY2(made.code == 0, qPrintable(made.err));
        const QJsonObject result =
            QJsonDocument::fromJson(made.out.toUtf8()).object().value(QStringLiteral("results")).toArray().at(0).toObject();
        QCOMPARE(result.value(QStringLiteral("output")).toString(), QStringLiteral("contrato-assinado.pdf"));
        QCOMPARE(result.value(QStringLiteral("field")).toString(), QStringLiteral("Assinatura 1"));
        QCOMPARE(testfiles::ReadRequired(Path(QStringLiteral("contrato.pdf"))), original);
        // The signed copy must begin with the original's exact bytes: signing appends to the
        // document and does not rewrite it.
        QVERIFY(testfiles::ReadRequired(Path(QStringLiteral("contrato-assinado.pdf"))).startsWith(original));

        // The signed copy is there: not replaced without --force.
        const auto again = RunCli({QStringLiteral("sign-pdf"), QStringLiteral("--cert"), QStringLiteral("1"),
                                   QStringLiteral("contrato.pdf")}, {}, folder_->path());
        // Code 2 is the refusal to overwrite; verify-pdf's negative answers below come back as 1.
        QCOMPARE(again.code, 2);

        const auto verified = RunCli({QStringLiteral("verify-pdf"), QStringLiteral("contrato-assinado.pdf")}, {},
                                     folder_->path());
        QVERIFY2(verified.code == 0, qPrintable(verified.out + verified.err));
        QVERIFY2(verified.out.contains(QStringLiteral("Ana Luíza Conceição")), qPrintable(verified.out));
        QVERIFY2(verified.out.contains(QStringLiteral("cobre o documento inteiro")), qPrintable(verified.out));
    }

    // Builds by hand what an editor would do after signing: an incremental update that gives the
    // first page another content stream. The signed bytes stay as they were, so the verdict has to
    // come from noticing what was added behind them.
    void changedAfterSignatureFails() {
        pdffixtures::Write(pdffixtures::Kind::Table, Path(QStringLiteral("peticao.pdf")));
        QCOMPARE(RunCli({QStringLiteral("sign-pdf"), QStringLiteral("--cert"), QStringLiteral("1"),
                         QStringLiteral("peticao.pdf")}, {}, folder_->path()).code, 0);
        const QString signedPath = Path(QStringLiteral("peticao-assinado.pdf"));
        QByteArray pdf = testfiles::ReadRequired(signedPath);
        // A new first page content appended after the signature.
        const auto pages = pdffixtures::Tool(QStringLiteral("qpdf"), {QStringLiteral("--show-pages"), signedPath});
        // qpdf prints a line such as "page 1: 5 0 R", from which 5 is taken. Without a match the
        // capture is empty and toInt gives 0.
        const int page = QRegularExpression(QStringLiteral("page 1: (\\d+) 0 R")).match(pages.output).captured(1).toInt();
        QString pageText = pdffixtures::Tool(QStringLiteral("qpdf"), {QStringLiteral("--show-object=%1").arg(page), signedPath})
                               .output.trimmed();
        const QString trailer =
            pdffixtures::Tool(QStringLiteral("qpdf"), {QStringLiteral("--show-object=trailer"), signedPath}).output;
        // /Size is one more than the highest object number, so it is itself the first free number.
        // With /Size 12, the new stream becomes object 12, the page's /Contents turns into "12 0
        // R" and the update's trailer says /Size 13.
        const int size = QRegularExpression(QStringLiteral("/Size (\\d+)")).match(trailer).captured(1).toInt();
        const int root = QRegularExpression(QStringLiteral("/Root (\\d+)")).match(trailer).captured(1).toInt();
        pageText.replace(QRegularExpression(QStringLiteral("/Contents \\d+ 0 R")), QStringLiteral("/Contents %1 0 R").arg(size));
        // The page object is written again under its old number: in an incremental update the
        // later definition replaces the earlier one. /Root stays the same, so the catalog is still
        // the signed document's.
        pdf = pdffixtures::AppendUpdate(pdf, {{size, "<< /Length 0 >>\nstream\n\nendstream"}, {page, pageText.toLatin1()}},
                                        "/Size " + QByteArray::number(size + 1) + " /Root " + QByteArray::number(root) +
                                            " 0 R");
        testfiles::WriteAll(signedPath, pdf);
        const auto verified = RunCli({QStringLiteral("verify-pdf"), QStringLiteral("peticao-assinado.pdf")}, {},
                                     folder_->path());
        QCOMPARE(verified.code, 1);
        // The verdict on a changed document is a result and is looked for in the standard output;
        // the missing signature in unsignedFails is looked for in the error output.
        QVERIFY2(verified.out.contains(QStringLiteral("o documento foi alterado depois desta assinatura")),
                 qPrintable(verified.out));
    }

    void unsignedFails() {
        pdffixtures::Write(pdffixtures::Kind::Table, Path(QStringLiteral("branco.pdf")));
        const auto verified = RunCli({QStringLiteral("verify-pdf"), QStringLiteral("branco.pdf")}, {}, folder_->path());
        // The same exit code as for a changed document, so a script cannot take an unsigned PDF
        // for a verified one.
        QCOMPARE(verified.code, 1);
        QVERIFY2(verified.err.contains(QStringLiteral("O PDF \"branco.pdf\" não tem assinaturas.")), qPrintable(verified.err));
    }

private:
    QString Path(const QString& name) const { return folder_->filePath(name); }
    // Made in initTestCase, after the stores, and removed with its contents when the test object
    // is destroyed.
    std::unique_ptr<QTemporaryDir> folder_;
};

QTEST_MAIN(TestPdfCli)
#include "tst_pdf_cli.moc"
