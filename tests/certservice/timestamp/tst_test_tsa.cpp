// The test time-stamp authority, checked by a peer: queries made by
// `openssl ts -query` posted to it over HTTP, and its answers read and
// verified by `openssl ts -reply` and `openssl ts -verify`. Every later
// timestamp test trusts what it answers, good and bad.

#include "OpensslTool.h"
#include "TestPki.h"
#include "TestStores.h"
#include "TestTsa.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QTest>

using testtsa::Answer;

namespace {

// `status` is 0 when no HTTP response came, as with a refused connection. An HTTP error sets
// `error` and still gives its status and body.
struct HttpResult {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
};

// Posts and waits in a local event loop until the reply has finished, for success and failure
// alike. It sets no time limit, so a slow answer is waited for.
HttpResult Post(const QString& url, const QByteArray& query) {
    QNetworkAccessManager network;
    // Keeps a proxy configured on the machine from taking a request meant for the local authority.
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/timestamp-query"));
    QNetworkReply* reply = network.post(request, query);
    QEventLoop loop;
    // Connected before the loop starts, so that the signal that ends it cannot be missed.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    HttpResult result{reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                      reply->readAll()};
    reply->deleteLater();
    return result;
}

}  // namespace

// One authority and one query serve all the tests. Its request count therefore runs on from test
// to test and is compared with the value read just before. There is no cleanup(), so each test
// sets the answer back to Good itself.
class TestTestTsa : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void answers_data();
    void answers();
    void slowAnswerComesLate();
    void closedPortRefuses();

private:
    QString Write(const QString& name, const QByteArray& bytes) const;

    std::unique_ptr<QTemporaryDir> files_;
    testpki::Issued root_;
    testpki::Issued intermediate_;
    std::unique_ptr<testtsa::TestTsa> tsa_;
    // The path of the query, not its bytes: openssl reads the file again when it verifies an
    // answer.
    QString query_;
};

void TestTestTsa::initTestCase() {
    files_ = std::make_unique<QTemporaryDir>(storetest::ScratchFolder() + QStringLiteral("/files-XXXXXX"));
    QVERIFY(files_->isValid());
    root_ = testpki::MakeRoot(QStringLiteral("Raiz Teste"));
    intermediate_ = testpki::MakeIntermediate(QStringLiteral("Intermediária Teste"), root_);
    tsa_ = std::make_unique<testtsa::TestTsa>(intermediate_);
    Write(QStringLiteral("root.pem"), root_.certificatePem().toLatin1());
    // Written so that one row can verify the untrusted authority's answer against its own root.
    Write(QStringLiteral("untrusted-root.pem"), tsa_->UntrustedRoot().certificatePem().toLatin1());
    const QString data = Write(QStringLiteral("data.bin"), QByteArrayLiteral("valor da assinatura"));
    query_ = files_->filePath(QStringLiteral("query.tsq"));
    // `-cert` asks for the authority's certificate in the token, which `openssl ts -verify` needs
    // as it gets just a root. openssl adds a nonce unless told not to, and the \"wrong nonce\" row
    // depends on it.
    const ToolRun made = RunOpenssl({"ts", "-query", "-data", data, "-sha256", "-cert", "-out", query_});
    QVERIFY2(made.exitCode == 0, made.errors.constData());
}

// Replaces an earlier file of that name; the data rows share reply.tsr this way. The file is
// closed before the path is used.
QString TestTestTsa::Write(const QString& name, const QByteArray& bytes) const {
    const QString path = files_->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

// Each answer with a body, as openssl reads it: "refusal" is why
// `openssl ts -verify` against the query refuses it (empty: it verifies),
// "printed" a part of what `openssl ts -reply -text` shows.
void TestTestTsa::answers_data() {
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("trusted");
    QTest::addColumn<QString>("printed");

    QTest::newRow("good") << Answer::Good << 200 << "" << "root.pem" << "Status: Granted.";
    // Still printed as granted, since `-reply -text` just shows the response. The wrong imprint
    // comes out when it is verified against the query.
    QTest::newRow("wrong imprint") << Answer::WrongImprint << 200 << "message imprint mismatch" << "root.pem" << "Status: Granted.";
    QTest::newRow("wrong nonce") << Answer::WrongNonce << 200 << "nonce mismatch" << "root.pem" << "Status: Granted.";
    QTest::newRow("rejection") << Answer::Rejection << 200 << "status code: rejection" << "root.pem" << "Status: Rejected.";
    QTest::newRow("untrusted authority") << Answer::UntrustedAuthority << 200 << "self-signed certificate in certificate chain" << "root.pem"
                                         << "CN=Carimbadora Desconhecida";
    // Its own root trusts it: only the root makes it untrusted.
    QTest::newRow("untrusted authority, its root trusted") << Answer::UntrustedAuthority << 200 << ""
                                                           << "untrusted-root.pem" << "Status: Granted.";
    // openssl checks the critical extended key usage too.
    QTest::newRow("timeStamping not critical") << Answer::NoTimeStampingUsage << 200 << "unsuitable certificate purpose" << "root.pem"
                                               << "Status: Granted.";
    // An empty \"printed\" means that openssl must fail to read the body. The test stops there, so
    // the refusal and the root of these two rows are not used.
    QTest::newRow("HTTP error") << Answer::HttpError << 500 << "" << QString() << QString();
    QTest::newRow("not a timestamp") << Answer::NotATimestamp << 200 << "" << QString() << QString();
}

void TestTestTsa::answers() {
    QFETCH(Answer, answer);
    QFETCH(int, status);
    QFETCH(QString, refusal);
    QFETCH(QString, trusted);
    QFETCH(QString, printed);

    QFile queryFile(query_);
    QVERIFY(queryFile.open(QIODevice::ReadOnly));
    const QByteArray query = queryFile.readAll();
    tsa_->SetAnswer(answer);
    const int before = tsa_->RequestCount();
    const HttpResult result = Post(tsa_->Url(), query);
    // Set back before the checks, because a failing check returns at once and would leave this
    // answer in place for the tests that follow.
    tsa_->SetAnswer(Answer::Good);
    QCOMPARE(result.status, status);
    // One post must count as one request, and the query must arrive byte for byte: later tests
    // read these values to see what was sent.
    QCOMPARE(tsa_->RequestCount(), before + 1);
    QCOMPARE(tsa_->LastQuery(), query);
    QCOMPARE(tsa_->LastContentType(), QByteArrayLiteral("application/timestamp-query"));

    const QString reply = Write(QStringLiteral("reply.tsr"), result.body);
    const ToolRun read = RunOpenssl({"ts", "-reply", "-in", reply, "-text"});
    if (printed.isEmpty()) {
        QVERIFY2(read.exitCode != 0, read.output.constData());
        return;
    }
    QVERIFY2(read.exitCode == 0, read.errors.constData());
    QVERIFY2(read.output.contains(printed.toUtf8()), read.output.constData());

    // `-queryfile` has openssl compare both the imprint and the nonce with the query. `-attime`
    // sets the time at which the certificates are judged, so the result does not change with the
    // day of the run.
    const ToolRun verify = RunOpenssl({"ts", "-verify", "-queryfile", query_, "-in", reply, "-CAfile",
                                       files_->filePath(trusted), "-attime",
                                       QString::number(testtsa::DefaultTime().toSecsSinceEpoch())});
    // openssl spreads its verdict and its errors over two streams, so both are searched together.
    const QByteArray said = verify.output + verify.errors;
    // Works both ways: with an empty refusal the command must succeed, with any other it must
    // fail. The text check below then makes sure that it failed for the expected reason, in
    // openssl's own wording.
    QVERIFY2((verify.exitCode == 0) == refusal.isEmpty(), said.constData());
    QVERIFY2(said.contains(refusal.isEmpty() ? QByteArrayLiteral("Verification: OK") : refusal.toUtf8()),
             said.constData());
}

void TestTestTsa::slowAnswerComesLate() {
    QFile queryFile(query_);
    QVERIFY(queryFile.open(QIODevice::ReadOnly));
    // The delay is in milliseconds, the unit of the elapsed time it is compared with below.
    tsa_->SetSlowDelay(1500);
    tsa_->SetAnswer(Answer::Slow);
    QElapsedTimer timer;
    timer.start();
    const HttpResult result = Post(tsa_->Url(), queryFile.readAll());
    tsa_->SetAnswer(Answer::Good);
    // Only a lower bound is checked, so a busy machine cannot fail the test. The status shows that
    // the late answer still arrives whole.
    QVERIFY2(timer.elapsed() >= 1500, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(result.status, 200);
}

void TestTestTsa::closedPortRefuses() {
    tsa_->SetAnswer(Answer::ClosedPort);
    const int before = tsa_->RequestCount();
    // The body does not matter, as no connection is made that could carry it.
    const HttpResult refused = Post(tsa_->Url(), "x");
    QCOMPARE(refused.error, QNetworkReply::ConnectionRefusedError);
    // The same port answers again once the mode changes back.
    tsa_->SetAnswer(Answer::Good);
    QFile queryFile(query_);
    QVERIFY(queryFile.open(QIODevice::ReadOnly));
    QCOMPARE(Post(tsa_->Url(), queryFile.readAll()).status, 200);
    // One more, not two: the refused attempt did not reach the authority and is not counted.
    QCOMPARE(tsa_->RequestCount(), before + 1);
}

// A QCoreApplication is enough: the HTTP requests need an event loop but no display.
QTEST_GUILESS_MAIN(TestTestTsa)
#include "tst_test_tsa.moc"
