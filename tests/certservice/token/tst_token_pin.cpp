// The PIN of a token, with a token that behaves as real ones do (the
// tests' shim in front of SoftHSM, registered through chancela.conf): a
// batch of a hundred signatures logs in once; a key that wants the PIN
// before each use gets it again without the user being asked again; wrong
// PINs say how many tries remain, the final try is made only when the user
// confirms it (in the tool, with --yes), a locked PIN is named and no login
// is tried; a PIN pad logs in without a prompt; a token taken out in the
// middle of a batch fails the next signature naming it, and works again
// once it is back; the tool's batch of a hundred documents logs in once,
// also with --jobs (the files take turns on the token, in order).

#include "CertService.h"
#include "OpensslTool.h"
#include "ServiceErrors.h"
#include "ShimToken.h"
#include "StoreAdmin.h"
#include "TestStores.h"
#include "TokenPki.h"
#include "ToolRun.h"
#include "Tokens.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace certservice;
using namespace tokentest;

namespace {

// Plays the person at the prompt: a test sets pin and confirmLastTry before signing and reads
// questions afterwards to see what was asked and in which order. Prompts and last-try questions
// share one list, so a test can check that one came before the other.
struct PinUser {
    QString pin = kShimPin;
    // False by default, so a test that reaches the final try without asking for it sees the
    // refusal and spends nothing.
    bool confirmLastTry = false;
    QStringList questions;  // prompts and confirmations, in order

    // The optional returned here holds a value even when pin is empty, so this user can type
    // nothing but cannot cancel the prompt.
    std::optional<QString> Answer(const PinRequest& request) {
        questions.append(request.Prompt());
        return pin;
    }
    bool Confirm(const QString& question) {
        questions.append(question);
        return confirmLastTry;
    }
};

// Global because the hooks are installed once, in initTestCase, and read it at each call; init can
// then replace the whole object without installing them again.
PinUser pinUser;

}  // namespace

class TokenPinTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void batchLogsInOnce();
    void keyThatWantsThePinEachTime();
    void pinPadLogsInWithoutAPrompt();
    void tokenTakenOutInTheMiddle();
    void toolBatchLogsInOnce_data();
    void toolBatchLogsInOnce();
    void toolMakesTheFinalTryOnlyWithYes();
    void wrongPinsUpToTheLock();
    void emptyPinSpendsNoTry();

private:
    std::shared_ptr<ISigner2> SignerFor(const QString& simpleName) const;
    QByteArray Sign(const QString& simpleName, const QByteArray& document) const;

    std::unique_ptr<QTemporaryDir> files_;
    testpki::Issued root_;
    testpki::Issued counted_;  // key on the shim's token
    testpki::Issued always_;   // key with CKA_ALWAYS_AUTHENTICATE
    ShimToken token_;
};

// The order matters: the certificates exist before the token that carries them, the fresh stores
// are chosen before anything is written to a store, and the names in "My" are checked last, so a
// token that is not seen stops the run here.
void TokenPinTest::initTestCase() {
    files_ = std::make_unique<QTemporaryDir>(storetest::ScratchFolder() + QStringLiteral("/files-XXXXXX"));
    SetConfirmHook([](const QString&) { return true; });
    root_ = testpki::MakeRoot(QStringLiteral("Raiz Contada"), testpki::KeyKind::Rsa2048);
    counted_ = Signer(QStringLiteral("Carlos Contado"), root_, testpki::KeyKind::Rsa2048);
    always_ = Signer(QStringLiteral("Sempre Pergunta"), root_, testpki::KeyKind::EcP256);
    storetest::UseFreshStores();
    AddToStore(QStringLiteral("Root"), root_.certificateDer);
    // Each key gets a one-byte id and a label. The two trailing flags are given for always_ only,
    // the key that wants the PIN before each use.
    token_ = MakeShimToken({{&counted_, QByteArray("\x11", 1), QStringLiteral("carlos")},
                            {&always_, QByteArray("\x12", 1), QStringLiteral("sempre"), true, true}});
    SetPinHook([](const PinRequest& request) { return pinUser.Answer(request); });
    SetLastTryHook([](const QString& question) { return pinUser.Confirm(question); });
    QCOMPARE(storetest::Names(QStringLiteral("My")),
             (QStringList{QStringLiteral("Carlos Contado"), QStringLiteral("Sempre Pergunta")}));
}

void TokenPinTest::init() {
    pinUser = PinUser();
    // The counters outlive a test, so each one starts from a reset token: emptyPinSpendsNoTry runs
    // right after the test that locks the PIN and still expects a wrong count of 0.
    ResetShimCounters(token_);
}

// Runs after a failed test too. A failing QCOMPARE returns at once, so a test that unsets its
// variable at its end would otherwise leave the next one with a PIN pad or a vanishing token.
void TokenPinTest::cleanup() {
    qunsetenv("CHANCELA_SHIM_PINPAD");
    qunsetenv("CHANCELA_SHIM_REMOVE_AFTER");
}

// Walks "My" from position 1, as the collection counts from one, and wraps the first certificate
// with that simple name in a new signer. A missing name ends the process, so callers need not
// check for null.
std::shared_ptr<ISigner2> TokenPinTest::SignerFor(const QString& simpleName) const {
    const auto certificates = storetest::OpenStore(QStringLiteral("My"))->Certificates();
    for (int i = 1; i <= certificates->Count(); ++i) {
        auto certificate = As<ICertificate2>(certificates->Item(i));
        if (certificate->GetInfo(CertInfo::SubjectSimpleName) == simpleName) {
            auto signer = CoSigner::Create();
            signer->SetCertificate(certificate);
            return signer;
        }
    }
    qFatal("no certificate %s in My", qPrintable(simpleName));
}

// Looks the signer up again for each call and makes a detached, binary signature; the true is what
// leaves the document out of the message.
QByteArray TokenPinTest::Sign(const QString& simpleName, const QByteArray& document) const {
    auto signedData = CoSignedData::Create();
    signedData->SetContent(ContentString::FromBytes(document));
    return signedData->Sign(SignerFor(simpleName), true, Encoding::Binary);
}

void TokenPinTest::batchLogsInOnce() {
    const auto signer = SignerFor(QStringLiteral("Carlos Contado"));
    {
        // The hundred signatures share this one command. The inner block ends it before the
        // counters are read.
        const TokenCommand command;
        for (int i = 0; i < 100; ++i) {
            auto signedData = CoSignedData::Create();
            signedData->SetContent(ContentString::FromBytes("documento " + QByteArray::number(i)));
            QVERIFY(!signedData->Sign(signer, true, Encoding::Binary).isEmpty());
        }
    }
    const auto counters = ShimCounters(token_);
    QCOMPARE(counters.value(QStringLiteral("logins")), 1L);
    QCOMPARE(counters.value(QStringLiteral("signs")), 100L);
    // One question in the list means one prompt for a hundred signatures; the text is compared
    // whole, with the token's label in it.
    QCOMPARE(pinUser.questions, QStringList{QStringLiteral("PIN do token \"Token Contado\":")});
}

void TokenPinTest::keyThatWantsThePinEachTime() {
    QByteArray last;
    {
        const TokenCommand command;
        for (int i = 0; i < 3; ++i) {
            // Only the last message is kept. The loop ends at i = 2, so it covers "documento 2",
            // the text written to the file that openssl checks below.
            last = Sign(QStringLiteral("Sempre Pergunta"), "documento " + QByteArray::number(i));
        }
    }
    const auto counters = ShimCounters(token_);
    // One ordinary login opens the token, and three context logins, one for each signature,
    // satisfy the key. The single question shows that the same PIN answered all four.
    QCOMPARE(counters.value(QStringLiteral("logins")), 1L);
    QCOMPARE(counters.value(QStringLiteral("context")), 3L);
    QCOMPARE(pinUser.questions.size(), 1);
    const QString rootFile = files_->filePath(QStringLiteral("root.pem"));
    QFile root(rootFile);
    QVERIFY(root.open(QIODevice::WriteOnly));
    root.write(root_.certificatePem().toLatin1());
    root.close();
    QFile message(files_->filePath(QStringLiteral("sempre.p7s")));
    QVERIFY(message.open(QIODevice::WriteOnly));
    message.write(last);
    message.close();
    QFile document(files_->filePath(QStringLiteral("documento")));
    QVERIFY(document.open(QIODevice::WriteOnly));
    document.write("documento 2");
    document.close();
    // The signature is detached, so openssl needs the document through -content. With -binary the
    // bytes are hashed as they are, without line-end conversion, and -purpose any leaves the
    // certificate's purpose out of the check.
    const ToolRun run = RunOpenssl({QStringLiteral("cms"), QStringLiteral("-verify"), QStringLiteral("-binary"),
                                    QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"),
                                    message.fileName(), QStringLiteral("-content"), document.fileName(),
                                    QStringLiteral("-CAfile"), rootFile, QStringLiteral("-purpose"),
                                    QStringLiteral("any"), QStringLiteral("-out"), QStringLiteral("/dev/null")});
    QVERIFY2(run.exitCode == 0, run.errors.constData());
}

void TokenPinTest::pinPadLogsInWithoutAPrompt() {
    // The shim takes the PIN from this variable as if it were typed on the reader, so pinUser is
    // never called and the login is counted under "pinpad".
    qputenv("CHANCELA_SHIM_PINPAD", kShimPin.toLatin1());
    QVERIFY(!Sign(QStringLiteral("Carlos Contado"), "no teclado do leitor").isEmpty());
    QCOMPARE(pinUser.questions, QStringList());
    QCOMPARE(ShimCounters(token_).value(QStringLiteral("pinpad")), 1L);
}

void TokenPinTest::tokenTakenOutInTheMiddle() {
    const auto signer = SignerFor(QStringLiteral("Carlos Contado"));
    // The certificate's first extended property, read as text, is the name the messages give the
    // token. The other tests that compare such messages fetch it the same way.
    const QString place = QString::fromUtf8(
        As<IExtendedProperty>(signer->Certificate()->ExtendedProperties()->Item(1))->Value(Encoding::Binary));
    // With 1 the token goes away after one signature: the first Sign passes and the second, in the
    // same command, must fail with the token's name.
    qputenv("CHANCELA_SHIM_REMOVE_AFTER", "1");
    {
        const TokenCommand command;
        QVERIFY(!Sign(QStringLiteral("Carlos Contado"), "primeiro").isEmpty());
        QCOMPARE_SERVICE_ERROR([&] { Sign(QStringLiteral("Carlos Contado"), "segundo"); },
                               QStringLiteral("O token %1 não está presente: conecte-o e tente de novo.").arg(place));
    }
    // Back in its slot: the next command works.
    qunsetenv("CHANCELA_SHIM_REMOVE_AFTER");
    // Made outside the TokenCommand above, so it shows that a later command finds the token again
    // with nothing to reset in between.
    QVERIFY(!Sign(QStringLiteral("Carlos Contado"), "terceiro").isEmpty());
}

// With --jobs the files take turns on the token, in the order given.
void TokenPinTest::toolBatchLogsInOnce_data() {
    QTest::addColumn<QString>("jobs");
    QTest::newRow("one at a time") << "1";
    QTest::newRow("--jobs 4") << "4";
}

void TokenPinTest::toolBatchLogsInOnce() {
    QFETCH(QString, jobs);
    QTemporaryDir work(storetest::ScratchFolder() + QStringLiteral("/batch-XXXXXX"));
    // The certificate is chosen by its SHA-1 thumbprint, worked out here from the DER, and the PIN
    // travels in a variable whose name alone is on the command line.
    QStringList arguments{QStringLiteral("sign"), QStringLiteral("--cert"),
                          QString::fromLatin1(QCryptographicHash::hash(counted_.certificateDer, QCryptographicHash::Sha1)
                                                  .toHex()),
                          QStringLiteral("--pin-env"), QStringLiteral("PIN_DO_TOKEN"), QStringLiteral("--jobs"), jobs};
    // Each QFile goes out of scope at the end of its turn, which flushes and closes the document
    // before the tool reads it.
    for (int i = 0; i < 100; ++i) {
        QFile document(QDir(work.path()).filePath(QStringLiteral("peticao%1.txt").arg(i)));
        QVERIFY(document.open(QIODevice::WriteOnly));
        document.write("Petição " + QByteArray::number(i));
        arguments.append(document.fileName());
    }
    const CliRun run = RunCli(arguments, {{QStringLiteral("PIN_DO_TOKEN"), kShimPin}}, work.path());
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QCOMPARE(QDir(work.path()).entryList({QStringLiteral("*.p7s")}).size(), 100);
    // The signing took place in a child process, yet its logins and signatures are counted here,
    // so the shim's counts cannot live in either process's memory.
    QCOMPARE(ShimCounters(token_).value(QStringLiteral("logins")), 1L);
    QCOMPARE(ShimCounters(token_).value(QStringLiteral("signs")), 100L);
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 100);
    for (int i = 0; i < 100; ++i) {
        // Line i must name document i, also with four jobs. The colon after the extension ends the
        // name, so the line of another document cannot match by accident.
        QVERIFY2(lines[i].contains(QStringLiteral("peticao%1.txt:").arg(i)), qPrintable(lines[i]));
    }
}

void TokenPinTest::toolMakesTheFinalTryOnlyWithYes() {
    QTemporaryDir work(storetest::ScratchFolder() + QStringLiteral("/final-XXXXXX"));
    QFile state(token_.stateFile);
    QVERIFY(state.open(QIODevice::WriteOnly));
    // Writes the count of wrong PINs straight into the token's state. wrongPinsUpToTheLock reaches
    // the lock at its third wrong PIN, so with three tries this is wrong=2 and one try is left.
    state.write("wrong=" + QByteArray::number(kShimTries - 1) + "\n");
    state.close();
    QFile document(QDir(work.path()).filePath(QStringLiteral("peticao.txt")));
    QVERIFY(document.open(QIODevice::WriteOnly));
    document.write("Petição");
    document.close();
    const QStringList arguments{QStringLiteral("sign"), QStringLiteral("--cert"), QStringLiteral("1"),
                                QStringLiteral("--pin-env"), QStringLiteral("PIN_DO_TOKEN"), document.fileName()};
    const QMap<QString, QString> pin{{QStringLiteral("PIN_DO_TOKEN"), kShimPin}};

    const CliRun refused = RunCli(arguments, pin, work.path());
    QCOMPARE(refused.code, 3);
    QVERIFY2(refused.err.contains(QStringLiteral("não foi tentado: resta uma só tentativa antes de o PIN ser bloqueado.")),
             qPrintable(refused.err));
    // The PIN given is the right one, so only the missing --yes holds the tool back: no login
    // reaches the token and no signature is written.
    QCOMPARE(ShimCounters(token_).value(QStringLiteral("logins")), 0L);
    QVERIFY(!QFile::exists(document.fileName() + QStringLiteral(".p7s")));

    const CliRun made = RunCli(arguments + QStringList{QStringLiteral("--yes")}, pin, work.path());
    QVERIFY2(made.code == 0, qPrintable(made.err));
    QCOMPARE(ShimCounters(token_).value(QStringLiteral("logins")), 1L);
    // The successful login sets the count of wrong PINs back from its last value to 0.
    QCOMPARE(ShimCounters(token_).value(QStringLiteral("wrong")), 0L);
    QVERIFY(QFile::exists(document.fileName() + QStringLiteral(".p7s")));
}

void TokenPinTest::wrongPinsUpToTheLock() {
    const auto signer = SignerFor(QStringLiteral("Carlos Contado"));
    const QString place = QString::fromUtf8(
        As<IExtendedProperty>(signer->Certificate()->ExtendedProperties()->Item(1))->Value(Encoding::Binary));
    const QString prompt = QStringLiteral("PIN do token \"Token Contado\":");
    // Every step below signs through this one lambda, so the outcomes differ only by pinUser and
    // by how many tries the token has left.
    const auto sign = [&] { Sign(QStringLiteral("Carlos Contado"), "documento"); };
    pinUser.pin = QStringLiteral("0000");

    QCOMPARE_SERVICE_ERROR(sign, QStringLiteral("O PIN do token %1 está incorreto. Restam poucas tentativas antes de "
                                                "o PIN ser bloqueado.")
                                     .arg(place));
    QCOMPARE_SERVICE_ERROR(sign, QStringLiteral("O PIN do token %1 está incorreto. Resta uma só tentativa antes de o "
                                                "PIN ser bloqueado.")
                                     .arg(place));
    // Two failed signatures asked for the PIN once each and raised no last-try question, since a
    // further try was left both times.
    QCOMPARE(pinUser.questions, (QStringList{prompt, prompt}));

    // The final try is not spent without the user's word.
    pinUser.questions.clear();
    QCOMPARE_SERVICE_ERROR(sign, QStringLiteral("O PIN do token %1 não foi tentado: resta uma só tentativa antes de o "
                                                "PIN ser bloqueado.")
                                     .arg(place));
    // The last-try question comes before the PIN prompt, and a no ends the matter there: the
    // prompt is not in the list and the login count stays at 2.
    QCOMPARE(pinUser.questions, QStringList{LastTryQuestion()});
    QCOMPARE(ShimCounters(token_).value(QStringLiteral("logins")), 2L);

    pinUser.questions.clear();
    pinUser.confirmLastTry = true;
    QCOMPARE_SERVICE_ERROR(sign, QStringLiteral("O PIN do token %1 está bloqueado: nenhuma tentativa foi feita. "
                                                "Desbloqueie-o com a ferramenta do fabricante do token.")
                                     .arg(place));
    // With the user's yes, the question is followed by the prompt and the third login is made,
    // which takes the count from 2 to 3 and locks the PIN.
    QCOMPARE(pinUser.questions, (QStringList{LastTryQuestion(), prompt}));
    QCOMPARE(ShimCounters(token_).value(QStringLiteral("logins")), 3L);

    // Locked: named as such, and nothing is asked or tried.
    pinUser.questions.clear();
    // The right PIN from here on, so the refusal that follows can come only from the lock and not
    // from a wrong answer.
    pinUser.pin = kShimPin;
    QCOMPARE_SERVICE_ERROR(sign, QStringLiteral("O PIN do token %1 está bloqueado: nenhuma tentativa foi feita. "
                                                "Desbloqueie-o com a ferramenta do fabricante do token.")
                                     .arg(place));
    QCOMPARE(pinUser.questions, QStringList());
    QCOMPARE(ShimCounters(token_).value(QStringLiteral("logins")), 3L);
    // The token turned no login away, which shows that the lock was noticed before calling it.
    QCOMPARE(ShimCounters(token_).value(QStringLiteral("refused")), 0L);
}

// Enter at the prompt, or an empty --pin-env, is refused before C_Login:
// the token never sees a zero-length PIN, so no try is spent.
void TokenPinTest::emptyPinSpendsNoTry() {
    const auto signer = SignerFor(QStringLiteral("Carlos Contado"));
    const QString place = QString::fromUtf8(
        As<IExtendedProperty>(signer->Certificate()->ExtendedProperties()->Item(1))->Value(Encoding::Binary));
    const QString refusal = QStringLiteral("O PIN do token %1 está vazio: nenhuma tentativa foi feita.").arg(place);
    // A null QString still reaches the service as an answer, which makes it an empty PIN and not a
    // cancelled prompt.
    pinUser.pin = QString();
    QCOMPARE_SERVICE_ERROR([&] { Sign(QStringLiteral("Carlos Contado"), "documento"); }, refusal);

    QTemporaryDir work(storetest::ScratchFolder() + QStringLiteral("/empty-XXXXXX"));
    QFile document(QDir(work.path()).filePath(QStringLiteral("peticao.txt")));
    QVERIFY(document.open(QIODevice::WriteOnly));
    document.write("Petição");
    document.close();
    const CliRun run = RunCli({QStringLiteral("sign"), QStringLiteral("--cert"), QStringLiteral("1"),
                               QStringLiteral("--pin-env"), QStringLiteral("PIN_DO_TOKEN"), document.fileName()},
                              {{QStringLiteral("PIN_DO_TOKEN"), QString()}}, work.path());
    QCOMPARE(run.code, 3);
    QVERIFY2(run.err.contains(refusal), qPrintable(run.err));
    QVERIFY(!QFile::exists(document.fileName() + QStringLiteral(".p7s")));
    // Read after both attempts, the one through the hook and the one through the tool, so neither
    // of them reached the token.
    QCOMPARE(ShimCounters(token_).value(QStringLiteral("logins")), 0L);
    QCOMPARE(ShimCounters(token_).value(QStringLiteral("wrong")), 0L);
}

QTEST_GUILESS_MAIN(TokenPinTest)
#include "tst_token_pin.moc"
