// The service's RFC 3161 client against the test authority on 127.0.0.1:
// the request it sends (read by openssl ts), the token it keeps (verified by
// openssl ts), the servers tried in order, and every bad answer refused
// with its reason.

#include "CertService.h"
#include "OpensslTool.h"
#include "ServiceEnvironment.h"
#include "ServiceErrors.h"
#include "StoreAdmin.h"
#include "TestPki.h"
#include "TestStores.h"
#include "TestTsa.h"
#include "Timestamps.h"
#include "timestamp/TimestampServers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace certservice;
using testtsa::Answer;

namespace {

// Every request in these tests is for these same bytes. They are also written to stamped.bin for
// openssl ts, so a token verifies only if its imprint is the hash of exactly this text.
const QByteArray kStamped = QByteArrayLiteral("o valor de uma assinatura");

// Builds the whole text expected when no server gave a good token. Entries are joined in the order
// given: "a: x" and "b: y" end the message with "nada foi gravado. a: x; b: y.", so a missing or
// reordered failure changes the comparison.
QString NoneGood(const QStringList& failures) {
    return QStringLiteral("Nenhum servidor de carimbo do tempo deu um carimbo válido; nada foi gravado. %1.")
        .arg(failures.join(QStringLiteral("; ")));
}

}  // namespace

// Both authorities live as long as the test object, so their request counts grow from test to test
// and their settings stay until changed. Tests therefore compare count differences and rely on
// cleanup() for the settings.
class TestTimestampClient : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void requestAndTokenAsOpensslReadsThem();
    void firstGoodServerIsUsed_data();
    void firstGoodServerIsUsed();
    void badAnswersRefused_data();
    void badAnswersRefused();
    void tokenOutsideTheServersValidity_data();
    void tokenOutsideTheServersValidity();
    void everyServerNamedWhenNoneIsGood();
    void oneServerTried();
    void systemProxyIsUsed();

private:
    QString Write(const QString& name, const QByteArray& bytes) const;

    std::unique_ptr<QTemporaryDir> files_;
    testpki::Issued root_;
    testpki::Issued intermediate_;
    // Made from the intermediate, while second_ is made directly from the root, so accepted tokens
    // cover both a longer and a shorter chain.
    std::unique_ptr<testtsa::TestTsa> first_;
    std::unique_ptr<testtsa::TestTsa> second_;
};

void TestTimestampClient::initTestCase() {
    files_ = std::make_unique<QTemporaryDir>(storetest::ScratchFolder() + QStringLiteral("/files-XXXXXX"));
    QVERIFY(files_->isValid());
    root_ = testpki::MakeRoot(QStringLiteral("Raiz Teste"));
    intermediate_ = testpki::MakeIntermediate(QStringLiteral("Intermediária Teste"), root_);
    first_ = std::make_unique<testtsa::TestTsa>(intermediate_);
    second_ = std::make_unique<testtsa::TestTsa>(root_);
    // Comes before the root is added, so that the root lands in the stores the tests then use.
    storetest::UseFreshStores();
    // Only the root: the intermediate comes with every token.
    AddToStore(QStringLiteral("Root"), root_.certificateDer);
    // Holds the root alone, as the "Root" store does, so openssl ts must also find the
    // intermediate inside the token.
    Write(QStringLiteral("root.pem"), root_.certificatePem().toLatin1());
    // The service's clock stands at the time the authorities stamp by default, so results don't
    // depend on the day the tests run.
    SetClock([] { return testtsa::DefaultTime(); });
    // Must stay below the 3000 ms delay set in badAnswersRefused(), and the "slow" row spells it
    // out as "1 s"; change the three together.
    SetTimestampTimeout(std::chrono::milliseconds(1000));
}

// Runs after each data row as well as each plain test, even one that failed halfway. Without it,
// an authority left at ClosedPort would break the next row. Only first_ gets its time back,
// because no test moves the time of second_.
void TestTimestampClient::cleanup() {
    first_->SetAnswer(Answer::Good);
    second_->SetAnswer(Answer::Good);
    first_->SetTime(testtsa::DefaultTime());
}

// Returns the path so a call can stand directly among a tool's arguments. The file is closed, and
// so flushed, when the function returns, before the tool can start reading. A failed open or short
// write aborts the run.
QString TestTimestampClient::Write(const QString& name, const QByteArray& bytes) const {
    const QString path = files_->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

void TestTimestampClient::requestAndTokenAsOpensslReadsThem() {
    const QByteArray token = timestamp::RequestTimestamp({first_->Url()}, kStamped);
    QCOMPARE(first_->LastContentType(), QByteArrayLiteral("application/timestamp-query"));

    // Decodes the request exactly as the authority received it, so the checks below rest on
    // openssl's reading and not on the service's own encoder.
    const ToolRun query = RunOpenssl({"ts", "-query", "-in", Write("query.tsq", first_->LastQuery()), "-text"});
    QVERIFY2(query.exitCode == 0, query.errors.constData());
    QVERIFY2(query.output.contains("Hash Algorithm: sha256"), query.output.constData());
    QVERIFY(query.output.contains("Certificate required: yes"));
    QVERIFY(query.output.contains("Nonce: 0x"));
    QVERIFY(query.output.contains("Policy OID: unspecified"));

    // With -token_in openssl expects the bare token, which is what RequestTimestamp returns, and
    // not the whole server response. The -attime value has the chain judged at the stamped time
    // instead of the machine's present time.
    const ToolRun verify = RunOpenssl({"ts", "-verify", "-data", Write("stamped.bin", kStamped), "-in",
                                       Write("token.der", token), "-token_in", "-CAfile", files_->filePath("root.pem"),
                                       "-attime", QString::number(testtsa::DefaultTime().toSecsSinceEpoch())});
    QVERIFY2(verify.exitCode == 0, (verify.output + verify.errors).constData());

    // Each request has a nonce of its own.
    const QByteArray firstQuery = first_->LastQuery();
    // Same server and same bytes as before, so a repeated nonce would give an identical request.
    // The earlier one is copied first because LastQuery() then moves on to this one.
    timestamp::RequestTimestamp({first_->Url()}, kStamped);
    QVERIFY(first_->LastQuery() != firstQuery);
}

// The servers are asked in order; the first good answer ends the search.
void TestTimestampClient::firstGoodServerIsUsed_data() {
    QTest::addColumn<Answer>("firstAnswer");
    // How many requests each authority should gain in the row, not totals.
    QTest::addColumn<int>("firstAsked");
    QTest::addColumn<int>("secondAsked");
    QTest::newRow("first good: second not asked") << Answer::Good << 1 << 0;
    // A refused connection never becomes a request, so the first authority gains 0 here, against 1
    // in the next row, where it does answer but with the wrong nonce.
    QTest::newRow("first down, second good") << Answer::ClosedPort << 0 << 1;
    QTest::newRow("first answers badly, second good") << Answer::WrongNonce << 1 << 1;
}

void TestTimestampClient::firstGoodServerIsUsed() {
    QFETCH(Answer, firstAnswer);
    QFETCH(int, firstAsked);
    QFETCH(int, secondAsked);
    first_->SetAnswer(firstAnswer);
    const int firstBefore = first_->RequestCount();
    const int secondBefore = second_->RequestCount();
    const QByteArray token = timestamp::RequestTimestamp({first_->Url(), second_->Url()}, kStamped);
    QVERIFY(!token.isEmpty());
    QCOMPARE(first_->RequestCount() - firstBefore, firstAsked);
    QCOMPARE(second_->RequestCount() - secondBefore, secondAsked);
}

void TestTimestampClient::badAnswersRefused_data() {
    QTest::addColumn<Answer>("answer");
    // Only the part after "<url>: "; the test puts the address in front, since the port isn't
    // known here.
    QTest::addColumn<QString>("reason");
    QTest::newRow("wrong imprint") << Answer::WrongImprint << "o resumo carimbado é de outros dados";
    QTest::newRow("wrong nonce") << Answer::WrongNonce << "o nonce da resposta não é o do pedido";
    QTest::newRow("rejection") << Answer::Rejection
                               << "o servidor recusou o pedido (recusado: \"Requested policy is not supported.\")";
    QTest::newRow("untrusted authority") << Answer::UntrustedAuthority
                                         << "o certificado do servidor não é confiável: raiz não confiável";
    QTest::newRow("timeStamping not critical")
        << Answer::NoTimeStampingUsage
        << "o certificado do servidor não é de carimbo do tempo (falta o uso estendido timeStamping, crítico)";
    QTest::newRow("slow") << Answer::Slow << "sem resposta em 1 s";

    QTest::newRow("closed port") << Answer::ClosedPort << "conexão recusada";
    QTest::newRow("HTTP error") << Answer::HttpError << "o servidor respondeu HTTP 500";
    QTest::newRow("not a timestamp") << Answer::NotATimestamp << "a resposta não é de um servidor de carimbo do tempo";
    // The two oversized rows expect the same reason. With a declared length the answer can be
    // refused early; without one, the limit has to hold while the bytes arrive.
    QTest::newRow("huge, its length said") << Answer::Huge << "a resposta é grande demais para ser um carimbo do tempo";
    QTest::newRow("huge, no length") << Answer::HugeUnsized << "a resposta é grande demais para ser um carimbo do tempo";
}

void TestTimestampClient::badAnswersRefused() {
    QFETCH(Answer, answer);
    QFETCH(QString, reason);
    // Three times the service's timeout, so a slow answer cannot arrive in time.
    first_->SetSlowDelay(3000);
    first_->SetAnswer(answer);
    QCOMPARE_SERVICE_ERROR([&] { timestamp::RequestTimestamp({first_->Url()}, kStamped); },
                           NoneGood({first_->Url() + QStringLiteral(": ") + reason}));
}

// Judged at the token's time, as a verifier will: outside the server
// certificate's validity (2020 to 2045) a token vouches for nothing, even
// when the certificate is valid now.
void TestTimestampClient::tokenOutsideTheServersValidity_data() {
    QTest::addColumn<QDateTime>("time");
    QTest::newRow("1999") << QDateTime(QDate(1999, 6, 1), QTime(12, 0), Qt::UTC);
    QTest::newRow("2099") << QDateTime(QDate(2099, 6, 1), QTime(12, 0), Qt::UTC);
}

void TestTimestampClient::tokenOutsideTheServersValidity() {
    QFETCH(QDateTime, time);
    // Only the authority's time moves; the service's clock stays at DefaultTime(). A check against
    // the clock instead of the token's time would accept both rows.
    first_->SetTime(time);
    QCOMPARE_SERVICE_ERROR([&] { timestamp::RequestTimestamp({first_->Url()}, kStamped); },
                           NoneGood({first_->Url() +
                                     QStringLiteral(": o certificado do servidor não é confiável: período inválido")}));
}

void TestTimestampClient::everyServerNamedWhenNoneIsGood() {
    first_->SetAnswer(Answer::ClosedPort);
    second_->SetAnswer(Answer::WrongImprint);
    // Placed between two real servers: an address that can't be used must be reported in its turn
    // without ending the search, so the third server's reason still appears.
    const QString notAnAddress = QStringLiteral("ftp://127.0.0.1/carimbo");
    QCOMPARE_SERVICE_ERROR(
        [&] { timestamp::RequestTimestamp({first_->Url(), notAnAddress, second_->Url()}, kStamped); },
        NoneGood({first_->Url() + QStringLiteral(": conexão recusada"),
                  notAnAddress + QStringLiteral(": o endereço não é um endereço http ou https válido"),
                  second_->Url() + QStringLiteral(": o resumo carimbado é de outros dados")}));
}

// A single server is tried without stored data: success gives the stamped time and the authority's
// name, failure a message of its own form, with the same reason text as the list version uses.
void TestTimestampClient::oneServerTried() {
    const TimestampServerAnswer answer = TryTimestampServer(first_->Url());
    QCOMPARE(answer.time, testtsa::DefaultTime());
    QCOMPARE(answer.authorityName, QStringLiteral("Carimbadora Teste"));
    first_->SetAnswer(Answer::ClosedPort);
    QCOMPARE_SERVICE_ERROR([&] { TryTimestampServer(first_->Url()); },
                           QStringLiteral("O servidor de carimbo do tempo %1 não deu um carimbo válido: conexão "
                                          "recusada.")
                               .arg(first_->Url()));
}

// The system's proxy settings (here the environment's) carry a request for
// a server by name: the second authority stands in for the proxy, and the
// name is never looked up here.
void TestTimestampClient::systemProxyIsUsed() {
    const QByteArray proxy = second_->Url().section(QLatin1Char('/'), 0, 2).toLatin1();
    qputenv("http_proxy", proxy);
    const int before = second_->RequestCount();
    // Names under .invalid never resolve, so the request can succeed only through the proxy.
    const QString byName = QStringLiteral("http://carimbo.invalid/carimbo");
    const QString failure = ServiceErrorOf([&] { timestamp::RequestTimestamp({byName}, kStamped); });
    // Unset before any check, because a failing QCOMPARE returns at once and would leave the proxy
    // set for whatever runs next. ServiceErrorOf hands the error back as a value, so this line is
    // reached on failure too.
    qunsetenv("http_proxy");
    QCOMPARE(failure, kNoServiceError);
    QCOMPARE(second_->RequestCount(), before + 1);
}

QTEST_GUILESS_MAIN(TestTimestampClient)
#include "tst_timestamp_client.moc"
