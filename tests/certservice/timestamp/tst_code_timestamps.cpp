// Code signatures with an RFC 3161 timestamp, as Windows reads it (the
// countersignature 1.3.6.1.4.1.311.3.3.1), from the test authority on
// 127.0.0.1: osslsigncode finds the timestamp valid in what is signed here,
// what osslsigncode timestamps at that authority verifies here with its
// time, and a signer whose certificate has expired since is judged at the
// time of signing.

#include "certificate/Certificate.h"
#include "CodeSigningFixture.h"
#include "CodeSigningSettings.h"
#include "ServiceEnvironment.h"
#include "ServiceErrors.h"
#include "StoreAdmin.h"
#include "TestFiles.h"
#include "TestStores.h"
#include "TestTsa.h"
#include "Timestamps.h"

#include <QFileInfo>
#include <QTest>

#include <openssl/x509v3.h>

using namespace certservice;
using namespace codesigning;
using testfiles::ReadAll;
using testtsa::Answer;

namespace {

// The same name goes to HasTool and to RunTool, so the tool looked for is the tool run.
const QString kOsslsigncode = QStringLiteral("osslsigncode");
// The two times lie on either side of 2030-01-01, when the certificate of "Editora Expira" ends.
// They are constants at namespace scope, so the clock lambdas can return them without capturing
// anything.
const QDateTime kBeforeExpiry(QDate(2029, 6, 1), QTime(10, 0, 0), Qt::UTC);
const QDateTime kYearsLater(QDate(2035, 8, 20), QTime(15, 0, 0), Qt::UTC);

}  // namespace

// The certificates and the timestamp authority are made once for all tests, while the work folder
// and the clock are set anew for each. A test makes a sample file, signs it in place with Sign or
// with osslsigncode, and reads it back through Verified. The service's clock and the authority's
// time are set separately and have to be moved together when a test signs at another moment.
class tst_CodeTimestamps : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void timestampedHereAsOsslsigncodeSeesIt_data();
    void timestampedHereAsOsslsigncodeSeesIt();
    void timestampedByOsslsigncodeVerifiesHere_data();
    void timestampedByOsslsigncodeVerifiesHere();
    void expiredSignerJudgedAtTheTimestamp_data();
    void expiredSignerJudgedAtTheTimestamp();
    void noGoodServerLeavesTheFile();

private:
    QString Sample(const QString& kind);
    void Sign(const QString& fileName, const testpki::Issued& signer, const QStringList& servers);
    std::shared_ptr<ISigner2> Verified(const QString& fileName);

    std::unique_ptr<QTemporaryDir> pkiFolder_;
    // Replaced before each test or data row, so a signed sample is never taken up by the next one.
    std::unique_ptr<QTemporaryDir> work_;
    Pki pki_;
    testpki::Issued expiring_;
    // Shared by all tests; whoever changes its answer or time relies on cleanup() to set them
    // back.
    std::unique_ptr<testtsa::TestTsa> tsa_;
};

void tst_CodeTimestamps::initTestCase() {
    pkiFolder_ = std::make_unique<QTemporaryDir>(storetest::ScratchFolder() + QStringLiteral("/pki-XXXXXX"));
    QVERIFY(pkiFolder_->isValid());
    pki_ = SetUpPki(pkiFolder_->path());
    testpki::CertificateProfile expiring;
    expiring.subject = {{QStringLiteral("CN"), QStringLiteral("Editora Expira")}};
    // SetUpPki must have run by now, since the profile points to its root as the issuer.
    expiring.issuer = &pki_.root;
    expiring.key = testpki::KeyKind::Rsa2048;
    expiring.keyUsage = KU_DIGITAL_SIGNATURE;
    // The code signing purpose; together with the digital signature usage it leaves the end date
    // as the one thing that sets this signer's verdict apart.
    expiring.extendedKeyUsages = {QStringLiteral("1.3.6.1.5.5.7.3.3")};
    expiring.notAfter = QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
    expiring_ = testpki::Make(expiring);
    // Stored with its private key, because Sign needs the key as well as the certificate.
    AddToStore(QStringLiteral("My"), expiring_.certificateDer, expiring_.privateKeyDer);
    // The authority is built on the same root as the signers, which is why the tests give
    // osslsigncode one root file for both -CAfile and -TSA-CAfile.
    tsa_ = std::make_unique<testtsa::TestTsa>(pki_.root);
    SetTimestampTimeout(std::chrono::milliseconds(2000));
}

void tst_CodeTimestamps::init() {
    work_ = std::make_unique<QTemporaryDir>(storetest::ScratchFolder() + QStringLiteral("/work-XXXXXX"));
    QVERIFY(work_->isValid());
    // The service's clock stands at the authority's default time, in March 2031. A test that needs
    // another time sets it itself, and this line undoes that before the next test.
    SetClock([] { return testtsa::DefaultTime(); });
}

// Runs after a failed or skipped test too, so a wrong answer or a shifted time does not reach the
// next test through the shared authority.
void tst_CodeTimestamps::cleanup() {
    work_.reset();
    tsa_->SetAnswer(Answer::Good);
    tsa_->SetTime(testtsa::DefaultTime());
}

void tst_CodeTimestamps::cleanupTestCase() {
    SetClock({});
}

// Gives an empty path when the sample cannot be made and leaves the reason in a warning. It cannot
// skip the test itself, since QSKIP only returns from the function it stands in; SAMPLE_OR_SKIP
// does that in the caller.
QString tst_CodeTimestamps::Sample(const QString& kind) {
    QString skipReason;
    const QString path = WriteSample(kind, work_->path(), skipReason);
    if (path.isEmpty()) {
        qWarning("%s", qPrintable(skipReason));
    }
    return path;
}

// Signs the file in place. An empty server list signs without a timestamp, which the expiry test
// uses for its second row. Now() follows the clock set by the test, so the signer is set up at
// that simulated time.
void tst_CodeTimestamps::Sign(const QString& fileName, const testpki::Issued& signer, const QStringList& servers) {
    const auto code = CoSignedCode::Create();
    code->SetFileName(fileName);
    code->SetDescription(CodeSigningDescription());
    code->SetDescriptionURL(QStringLiteral("http://exemplo.pt/descricao.pdf"));
    const auto testSigner = TestSigner(signer, Now(), QFileInfo(fileName).fileName());
    testSigner->SetTimestampServers(servers);
    code->Sign(testSigner);
}

// A refused signature leaves Verify as a service error, so a signer is returned only for a file
// that passed. Callers that expect a refusal wrap this call in QCOMPARE_SERVICE_ERROR.
std::shared_ptr<ISigner2> tst_CodeTimestamps::Verified(const QString& fileName) {
    const auto code = CoSignedCode::Create();
    code->SetFileName(fileName);
    code->Verify(false);
    return code->Signer();
}

// A macro and not a function, because QSKIP has to return from the test itself. It also declares
// the variable in the test's scope, so it must stand as a statement of its own and not as the body
// of an if.
#define SAMPLE_OR_SKIP(variable, kind)                                    \
    const QString variable = Sample(kind);                                \
    if (variable.isEmpty()) {                                             \
        QSKIP("a tool this sample needs is missing (see the warning)");   \
    }

void tst_CodeTimestamps::timestampedHereAsOsslsigncodeSeesIt_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("peerReadsIt");
    QTest::newRow("PE 32 bits") << "pe32" << true;
    QTest::newRow("PE 64 bits do MinGW") << "pe64-mingw" << true;
    QTest::newRow("cabinet do gcab") << "cab" << true;
    QTest::newRow("catálogo") << "cat" << true;
    // No peer tool reads script signatures: the round trip is shown here.
    QTest::newRow("VBScript") << "vbs" << false;
}

void tst_CodeTimestamps::timestampedHereAsOsslsigncodeSeesIt() {
    QFETCH(QString, kind);
    QFETCH(bool, peerReadsIt);
    SAMPLE_OR_SKIP(path, kind);
    QCOMPARE_SERVICE_ERROR([&] { Sign(path, pki_.signer, {tsa_->Url()}); }, kNoServiceError);

    const auto signer = Verified(path);
    // Checked first, since a signature without a timestamp gives null here and the next lines
    // would dereference it.
    QVERIFY(signer->Timestamp());
    QCOMPARE(signer->Timestamp()->Time(), testtsa::DefaultTime());
    QCOMPARE(signer->Timestamp()->AuthorityName(), QStringLiteral("Carimbadora Teste"));
    // A timestamp can be present and readable and still not be trusted, so this is asked
    // separately; Problem() tells why if it fails.
    QVERIFY2(signer->Timestamp()->IsTrusted(), qPrintable(signer->Timestamp()->Problem()));

    // The second opinion is optional: without the tool the checks above still count and the test
    // is not skipped.
    if (peerReadsIt && HasTool(kOsslsigncode)) {
        const ToolRun run = RunTool(kOsslsigncode, {QStringLiteral("verify"), QStringLiteral("-CAfile"), pki_.rootPem,
                                                    QStringLiteral("-TSA-CAfile"), pki_.rootPem, QStringLiteral("-in"),
                                                    path});
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
        QVERIFY2(run.output.contains(QStringLiteral("Timestamp Server Signature verification: ok")), qPrintable(run.output));
        // This is testtsa::DefaultTime() as osslsigncode prints it. If the default time changes,
        // this text has to change with it.
        QVERIFY2(run.output.contains(QStringLiteral("Mar 14 12:00:00 2031 GMT")), qPrintable(run.output));
    }
}

// osslsigncode asks the same authority on the loopback (-ts).
void tst_CodeTimestamps::timestampedByOsslsigncodeVerifiesHere_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("PE 64 bits") << "pe64";
    QTest::newRow("cabinet do gcab") << "cab";
    QTest::newRow("catálogo") << "cat";
}

void tst_CodeTimestamps::timestampedByOsslsigncodeVerifiesHere() {
    QFETCH(QString, kind);
    // Here the tool makes the signature, so without it nothing is left to test and the row is
    // skipped.
    if (!HasTool(kOsslsigncode)) {
        QSKIP("osslsigncode is not installed");
    }
    SAMPLE_OR_SKIP(path, kind);
    // The signed copy goes to a second file and then takes the sample's name, so Verified sees the
    // usual extension and not ".assinado".
    const QString peerSigned = path + QStringLiteral(".assinado");
    const ToolRun run = RunTool(kOsslsigncode, {QStringLiteral("sign"), QStringLiteral("-certs"), pki_.signerPem,
                                                QStringLiteral("-key"), pki_.signerKeyPem, QStringLiteral("-h"),
                                                QStringLiteral("sha256"), QStringLiteral("-ts"), tsa_->Url(),
                                                QStringLiteral("-in"), path, QStringLiteral("-out"), peerSigned});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    // QFile::rename does not overwrite an existing file, so the unsigned sample has to go first.
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(peerSigned, path));

    const auto signer = Verified(path);
    QVERIFY(signer->Timestamp());
    QCOMPARE(signer->Timestamp()->Time(), testtsa::DefaultTime());
    QCOMPARE(signer->Timestamp()->AuthorityName(), QStringLiteral("Carimbadora Teste"));
    QVERIFY2(signer->Timestamp()->IsTrusted(), qPrintable(signer->Timestamp()->Problem()));
}

// "Editora Expira" signed in 2029; its certificate expired on 2030-01-01;
// the file is verified in 2035.
void tst_CodeTimestamps::expiredSignerJudgedAtTheTimestamp_data() {
    QTest::addColumn<bool>("stamped");
    QTest::addColumn<QString>("error");
    QTest::newRow("timestamp inside the validity") << true << kNoServiceError;
    // The %1 stands for the file's path, which is known only once the test has made its sample.
    QTest::newRow("no timestamp") << false
                                  << "O certificado do signatário de \"%1\" não é confiável: Período inválido.";
}

void tst_CodeTimestamps::expiredSignerJudgedAtTheTimestamp() {
    QFETCH(bool, stamped);
    QFETCH(QString, error);
    SAMPLE_OR_SKIP(path, "pe32");
    // Both times move to June 2029. The default time of 2031 lies after the certificate's end, so
    // leaving either one there would put the signing or its timestamp outside the validity.
    SetClock([] { return kBeforeExpiry; });
    tsa_->SetTime(kBeforeExpiry);
    Sign(path, expiring_, stamped ? QStringList{tsa_->Url()} : QStringList{});
    // Six years on, the certificate has expired in both rows. With the timestamp the signer is
    // judged at 2029 and accepted; without it only the present time is left, and the period is
    // invalid.
    SetClock([] { return kYearsLater; });
    QCOMPARE_SERVICE_ERROR([&] { Verified(path); }, error.arg(path));
    if (stamped && HasTool(kOsslsigncode)) {
        // osslsigncode also judges the signer at the timestamp's time.
        const ToolRun run = RunTool(kOsslsigncode, {QStringLiteral("verify"), QStringLiteral("-CAfile"), pki_.rootPem,
                                                    QStringLiteral("-TSA-CAfile"), pki_.rootPem, QStringLiteral("-in"),
                                                    path});
        QVERIFY2(run.output.contains(QStringLiteral("Timestamp Server Signature verification: ok")), qPrintable(run.output));
    }
}

void tst_CodeTimestamps::noGoodServerLeavesTheFile() {
    SAMPLE_OR_SKIP(path, "cab");
    // Read before signing, to compare with the file after the failure.
    const QByteArray before = ReadAll(path);
    // The nonce ties an answer to its request, so an answer with another one must be refused. As
    // this is the only server in the list, no timestamp can be had and the signing as a whole
    // fails.
    tsa_->SetAnswer(Answer::WrongNonce);
    QCOMPARE_SERVICE_ERROR([&] { Sign(path, pki_.signer, {tsa_->Url()}); },
                           QStringLiteral("Nenhum servidor de carimbo do tempo deu um carimbo válido; nada foi gravado. "
                                          "%1: o nonce da resposta não é o do pedido.")
                               .arg(tsa_->Url()));
    // An error alone is not enough: the file must be unchanged byte for byte, without even a
    // signature that lacks its timestamp.
    QCOMPARE(ReadAll(path), before);
}

QTEST_GUILESS_MAIN(tst_CodeTimestamps)
#include "tst_code_timestamps.moc"
