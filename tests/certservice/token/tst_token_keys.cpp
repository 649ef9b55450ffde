// Certificates whose keys live on a token (SoftHSM), registered with p11-kit
// as a user would: listed in "My" after the stored ones, with the token
// named, their chains built with the CA certificates the token holds; documents signed and co-signed with RSA and EC token keys, verified
// by openssl; envelopes opened; code signed and verified by osslsigncode;
// export and removal refused without asking the PIN; the PIN asked once per
// command and token, a wrong or withheld one refused; modules that do not
// load skipped.

#include "CertService.h"
#include "CodeFiles.h"
#include "OpensslTool.h"
#include "ServiceErrors.h"
#include "ServiceEnvironment.h"
#include "ServiceLog.h"
#include "TestStores.h"
#include "TokenPki.h"
#include "Tokens.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace certservice;
using namespace tokentest;

namespace {

// The user at the PIN prompt: the right PIN of each token unless told
// otherwise, and every question counted.
struct PinUser {
    // Looked up by token label; a label not listed here gives an empty PIN.
    QMap<QString, QString> pins{{kRsaToken, kRsaPin}, {kEcToken, kEcPin}};
    // While it holds no value, the answer comes from pins. Withholding the PIN is done with
    // cancel, which is looked at first.
    std::optional<QString> instead;  // given whatever is asked; an empty optional cancels
    bool cancel = false;
    QStringList prompts;
    // Grows in step with prompts, so entry i tells whether question i warned that few tries
    // remain.
    QList<bool> countLow;

    // Records the question before deciding on the answer, so a cancelled prompt counts as asked
    // too.
    std::optional<QString> Answer(const PinRequest& request) {
        prompts.append(request.Prompt());
        countLow.append(request.countLow);
        if (cancel) {
            return std::nullopt;
        }
        return instead ? *instead : pins.value(request.tokenLabel);
    }
};

// Global so that the hook, a lambda without captures, can reach it. The tests change it to steer
// the answers and read it to count the questions.
PinUser pinUser;

// An unreadable file gives empty bytes, so the comparison that follows fails with a message and
// the run goes on.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TokenKeysTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs before each data row too, so every row starts with the right PINs and no recorded
    // prompts.
    void init() { pinUser = PinUser(); }

    void listedInMyAfterTheStoredOnes();
    void chainUsesTheTokensCaCertificates();
    void signedDocumentsVerifyWithOpenssl_data();
    void signedDocumentsVerifyWithOpenssl();
    void coSignedByBothTokensAndTheStore();
    void pinAskedOncePerCommandAndToken();
    void envelopesOpen_data();
    void envelopesOpen();
    void codeSignedVerifiesWithOsslsigncode_data();
    void codeSignedVerifiesWithOsslsigncode();
    void keyNeverLeavesTheToken();
    void pinRefused_data();
    void pinRefused();
    void modulesThatDoNotLoadAreSkipped();

private:
    std::shared_ptr<ICertificate2> FromMy(const QString& simpleName) const;
    std::shared_ptr<ISigner2> SignerFor(const QString& simpleName) const;
    QString Write(const QString& name, const QByteArray& bytes) const;

    std::unique_ptr<QTemporaryDir> files_;
    // Filled once in initTestCase(); its PEM paths point into files_, which is removed with the
    // test object.
    Pki pki_;
};

void TokenKeysTest::initTestCase() {
    // Installed before anything else, since modulesThatDoNotLoadAreSkipped() looks for its
    // messages in the log file.
    InstallLog();
    files_ = std::make_unique<QTemporaryDir>(storetest::ScratchFolder() + QStringLiteral("/files-XXXXXX"));
    QVERIFY(files_->isValid());
    // Makes the tokens before p11-kit is told of the module on the next line, so the module first
    // loads with its tokens in place.
    pki_ = SetUp(files_->path());
    softhsm::RegisterWithP11Kit(QStringLiteral("chancela-teste"));
    // Reads pinUser at the moment of each question, so replacing the object in init() or in the
    // middle of a test takes effect without setting the hook again.
    SetPinHook([](const PinRequest& request) { return pinUser.Answer(request); });
}

QString TokenKeysTest::Write(const QString& name, const QByteArray& bytes) const {
    const QString path = files_->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

// Searches by position, from 1 as the collection counts, and returns the first match. qFatal
// doesn't return, so callers never get a null pointer.
std::shared_ptr<ICertificate2> TokenKeysTest::FromMy(const QString& simpleName) const {
    const auto certificates = storetest::OpenStore(QStringLiteral("My"))->Certificates();
    for (int i = 1; i <= certificates->Count(); ++i) {
        auto certificate = As<ICertificate2>(certificates->Item(i));
        if (certificate->GetInfo(CertInfo::SubjectSimpleName) == simpleName) {
            return certificate;
        }
    }
    qFatal("no certificate %s in My", qPrintable(simpleName));
}

std::shared_ptr<ISigner2> TokenKeysTest::SignerFor(const QString& simpleName) const {
    auto signer = CoSigner::Create();
    signer->SetCertificate(FromMy(simpleName));
    // Only the signer's own certificate travels in the message, which is why openssl is given the
    // intermediate in pki_.rootPem.
    signer->SetOptions(IncludeOption::EndCertificateOnly);
    auto name = CoAttribute::Create();
    name->SetName(AttributeName::DocumentName);
    name->SetValue(QStringLiteral("peticao.pdf"));
    signer->AuthenticatedAttributes()->Add(name);
    return signer;
}

void TokenKeysTest::listedInMyAfterTheStoredOnes() {
    // The stored one first; then the tokens, in the order of their slots
    // (which SoftHSM numbers at random). The root on the RSA token has no
    // key there: it is not listed.
    QStringList names = storetest::Names(QStringLiteral("My"));
    // value(0) gives an empty string on an empty list, so a missing entry fails the comparison
    // instead of going out of bounds.
    QCOMPARE(names.value(0), QStringLiteral("Ana Guardada"));
    QStringList onTokens = names.mid(1);
    // Sorted because the slot order changes from run to run; only membership is checked for these
    // two.
    onTokens.sort();
    QCOMPARE(onTokens, (QStringList{QStringLiteral("Eva Token"), QStringLiteral("Rita Token")}));
    for (const auto& [name, token] : {std::pair{QStringLiteral("Rita Token"), kRsaToken},
                                      std::pair{QStringLiteral("Eva Token"), kEcToken}}) {
        // indexOf counts from 0 and the store from 1, hence the added 1. The comparison above has
        // already shown that both names are in the list.
        const auto certificate = storetest::ItemOf(QStringLiteral("My"), static_cast<int>(names.indexOf(name)) + 1);
        QVERIFY(certificate->HasPrivateKey());
        const auto properties = certificate->ExtendedProperties();
        // Checked first because the next line takes item 1.
        QVERIFY(properties->Count() > 0);
        const auto first = As<IExtendedProperty>(properties->Item(1));
        QCOMPARE(first->PropID(), PropId::KeyProviderInfo);
        const QString place = QString::fromUtf8(first->Value(Encoding::Binary));
        // Only the start is compared, up to "0x": the slot number that follows is random. For Rita
        // it must begin with "Chancela RSA" in quotes.
        QVERIFY2(place.startsWith(QStringLiteral("\"%1\" (SoftHSM slot ID 0x").arg(token)), qPrintable(place));
    }
    QVERIFY(storetest::ItemOf(QStringLiteral("My"), 1)->HasPrivateKey());
    // Listing reads the tokens without logging in.
    QCOMPARE(pinUser.prompts, QStringList());
}

void TokenKeysTest::chainUsesTheTokensCaCertificates() {
    // The intermediate is on the EC token only: neither in "CA" nor listed.
    QCOMPARE(storetest::Names(QStringLiteral("CA")), QStringList());
    QVERIFY(!storetest::Names(QStringLiteral("My")).contains(QStringLiteral("AC Intermediária do Token")));
    auto chain = CoChain::Create();
    QVERIFY(chain->Build(FromMy(QStringLiteral("Eva Token"))));
    // Leaf, intermediate and root. Items count from 1, so item 2 is the certificate that had to
    // come from the token.
    QCOMPARE(chain->Certificates()->Count(), 3);
    QCOMPARE(As<ICertificate2>(chain->Certificates()->Item(2))->GetInfo(CertInfo::SubjectSimpleName),
             QStringLiteral("AC Intermediária do Token"));
    // Finding the CA certificate on the token must not need a login.
    QCOMPARE(pinUser.prompts, QStringList());
}

void TokenKeysTest::signedDocumentsVerifyWithOpenssl_data() {
    QTest::addColumn<QString>("signer");
    QTest::addColumn<bool>("detached");
    QTest::newRow("RSA, attached") << "Rita Token" << false;
    QTest::newRow("RSA, detached") << "Rita Token" << true;
    QTest::newRow("EC, attached") << "Eva Token" << false;
    QTest::newRow("EC, detached") << "Eva Token" << true;
}

void TokenKeysTest::signedDocumentsVerifyWithOpenssl() {
    QFETCH(QString, signer);
    QFETCH(bool, detached);
    // Accented letters and a CRLF ending make any re-encoding or line-ending change visible in the
    // byte comparison below.
    const QByteArray document("Petição inicial, assinada no token.\r\n");
    auto signedData = CoSignedData::Create();
    signedData->SetContent(ContentString::FromBytes(document));
    const QByteArray message = signedData->Sign(SignerFor(signer), detached, Encoding::Binary);
    // -binary keeps openssl from translating line endings, and -purpose any leaves the
    // certificate's usages out of the verdict, so the result rests on the signature and the chain.
    QStringList arguments{QStringLiteral("cms"), QStringLiteral("-verify"), QStringLiteral("-binary"),
                          QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"),
                          Write(QStringLiteral("signed.p7s"), message), QStringLiteral("-CAfile"), pki_.rootPem,
                          QStringLiteral("-purpose"), QStringLiteral("any"), QStringLiteral("-out"),
                          files_->filePath(QStringLiteral("verified"))};
    // A detached message doesn't carry the document, so openssl must be handed it. It writes the
    // verified content to -out either way, and one comparison serves all rows.
    if (detached) {
        arguments << QStringLiteral("-content") << Write(QStringLiteral("document"), document);
    }
    const ToolRun run = RunOpenssl(arguments);
    QVERIFY2(run.exitCode == 0, run.errors.constData());
    QCOMPARE(ReadAll(files_->filePath(QStringLiteral("verified"))), document);
    // Exactly one prompt, naming the token that holds this signer's key; the other token must not
    // be asked about.
    QCOMPARE(pinUser.prompts, QStringList{QStringLiteral("PIN do token \"%1\":").arg(signer == QLatin1String("Rita Token") ? kRsaToken : kEcToken)});
}

void TokenKeysTest::coSignedByBothTokensAndTheStore() {
    const QByteArray document("Três assinaturas.");
    auto first = CoSignedData::Create();
    first->SetContent(ContentString::FromBytes(document));
    QByteArray message = first->Sign(SignerFor(QStringLiteral("Ana Guardada")), false, Encoding::Binary);
    // Each round starts from the bytes of the one before, in a new object, as separate people
    // signing in turn would: the message goes from one signer to two, then three.
    for (const QString& signer : {QStringLiteral("Rita Token"), QStringLiteral("Eva Token")}) {
        auto next = CoSignedData::Create();
        // Loads the message that CoSign then adds to. SignatureOnly keeps the certificate's
        // standing out of this step.
        next->Verify(message, false, VerifyFlag::SignatureOnly);
        message = next->CoSign(SignerFor(signer), Encoding::Binary);
    }
    auto check = CoSignedData::Create();
    check->Verify(message, false, VerifyFlag::SignatureOnly);
    QCOMPARE(check->Signers()->Count(), 3);
    // openssl fails if any one signer's signature or chain fails, so a single exit code covers all
    // three. The content is discarded here.
    const ToolRun run = RunOpenssl({QStringLiteral("cms"), QStringLiteral("-verify"), QStringLiteral("-binary"),
                                    QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"),
                                    Write(QStringLiteral("cosigned.p7s"), message), QStringLiteral("-CAfile"),
                                    pki_.rootPem, QStringLiteral("-purpose"), QStringLiteral("any"),
                                    QStringLiteral("-out"), QStringLiteral("/dev/null")});
    QVERIFY2(run.exitCode == 0, run.errors.constData());
}

void TokenKeysTest::pinAskedOncePerCommandAndToken() {
    const auto rsa = SignerFor(QStringLiteral("Rita Token"));
    const auto ec = SignerFor(QStringLiteral("Eva Token"));
    // Signs a different small content for each number, in a new object each time, so nothing but
    // the token session can be shared between signatures.
    const auto sign = [](const std::shared_ptr<ISigner2>& signer, int i) {
        auto signedData = CoSignedData::Create();
        signedData->SetContent(ContentString::FromBytes(QByteArray::number(i)));
        return signedData->Sign(signer, true, Encoding::Binary);
    };
    {
        // The command lasts as long as this object, so the inner braces end it before the prompts
        // are checked. Ten signatures, alternating between the tokens, must give two prompts: RSA
        // first, as it signs first, then EC. Alternating also shows that using one token doesn't
        // end the login on the other.
        const TokenCommand command;
        for (int i = 0; i < 5; ++i) {
            QVERIFY(!sign(rsa, i).isEmpty());
            QVERIFY(!sign(ec, i).isEmpty());
        }
    }
    QCOMPARE(pinUser.prompts, (QStringList{QStringLiteral("PIN do token \"Chancela RSA\":"),
                                           QStringLiteral("PIN do token \"Chancela EC\":")}));
    // Each signature outside a command is a command of its own.
    pinUser.prompts.clear();
    sign(rsa, 1);
    sign(rsa, 2);
    // One prompt for each of the two signatures: the login kept during the command above must not
    // outlive it.
    QCOMPARE(pinUser.prompts.size(), 2);
}

void TokenKeysTest::envelopesOpen_data() {
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<QString>("certificateFile");
    // initTestCase() has run before any data function, so the PEM paths are already set. The kind
    // of key in the certificate decides how openssl wraps the content key, hence one row for each
    // kind.
    QTest::newRow("RSA key transport") << "Rita Token" << pki_.rsaPem;
    QTest::newRow("EC key agreement") << "Eva Token" << pki_.ecPem;
}

void TokenKeysTest::envelopesOpen() {
    QFETCH(QString, recipient);
    QFETCH(QString, certificateFile);
    const QByteArray content("Conteúdo só para o dono do token.");
    const QString envelope = files_->filePath(QStringLiteral("envelope.der"));
    // Made by openssl from the certificate alone, so opening it shows that the service can read
    // another program's envelope with the key on the token.
    const ToolRun made = RunOpenssl({QStringLiteral("cms"), QStringLiteral("-encrypt"), QStringLiteral("-binary"),
                                     QStringLiteral("-aes-256-cbc"), QStringLiteral("-in"),
                                     Write(QStringLiteral("plain"), content), QStringLiteral("-outform"),
                                     QStringLiteral("DER"), QStringLiteral("-out"), envelope, certificateFile});
    QVERIFY2(made.exitCode == 0, made.errors.constData());
    auto opened = CoEnvelopedData::Create();
    // The envelope is handed over as base64 text, although openssl wrote it as DER.
    opened->Decrypt(ContentString::FromBytes(ReadAll(envelope).toBase64()));
    QCOMPARE(opened->Content().Bytes(), content);
    // Opening takes the private key, and so one login; finding the recipient among the
    // certificates must not add a second.
    QCOMPARE(pinUser.prompts.size(), 1);
}

void TokenKeysTest::codeSignedVerifiesWithOsslsigncode_data() {
    QTest::addColumn<QString>("signer");
    QTest::newRow("RSA") << "Rita Token";
    QTest::newRow("EC") << "Eva Token";
}

void TokenKeysTest::codeSignedVerifiesWithOsslsigncode() {
    QFETCH(QString, signer);
    // A machine without the tool skips the row instead of failing it.
    if (QStandardPaths::findExecutable(QStringLiteral("osslsigncode")).isEmpty()) {
        QSKIP("osslsigncode is not installed");
    }
    // Written anew for each row, so the signature counted below is this row's and not one left
    // from the row before.
    const QString program = Write(QStringLiteral("programa.exe"), codefiles::WritePeImage(codefiles::PeBits::Pe32Plus));
    auto code = CoSignedCode::Create();
    code->SetFileName(program);
    code->SetDescription(QStringLiteral("Aplicativo Win32"));
    code->SetDescriptionURL(QStringLiteral("http://localhost/descricao.pdf"));
    code->Sign(SignerFor(signer));
    QProcess peer;
    // Puts both of the tool's streams into one text, so a failure shows its messages together.
    peer.setProcessChannelMode(QProcess::MergedChannels);
    peer.start(QStringLiteral("osslsigncode"),
               {QStringLiteral("verify"), QStringLiteral("-CAfile"), pki_.rootPem, QStringLiteral("-in"), program});
    QVERIFY(peer.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(peer.readAll());
    // The exit code alone isn't enough: the output must also say that one signature was found and
    // verified.
    QVERIFY2(peer.exitCode() == 0 && output.contains(QStringLiteral("Number of verified signatures: 1")),
             qPrintable(output));
}

void TokenKeysTest::keyNeverLeavesTheToken() {
    const auto certificate = FromMy(QStringLiteral("Rita Token"));
    const QString pfx = files_->filePath(QStringLiteral("rita.pfx"));
    // The first extended property is the key's place, as listedInMyAfterTheStoredOnes() checks.
    // The expected messages quote it, because the slot number in it differs from run to run.
    const QString place = QString::fromUtf8(
        As<IExtendedProperty>(certificate->ExtendedProperties()->Item(1))->Value(Encoding::Binary));
    QCOMPARE_SERVICE_ERROR(
        [&] { certificate->Save(pfx, QStringLiteral("senha"), SaveAs::Pfx, IncludeOption::EndCertificateOnly); },
        QStringLiteral("A chave está no token %1 e não pode ser exportada.").arg(place));
    // The refusal must come without leaving even an empty or partial file behind.
    QVERIFY(!QFile::exists(pfx));
    // The certificate alone may go anywhere.
    const QString cer = files_->filePath(QStringLiteral("rita.cer"));
    certificate->Save(cer, QString(), SaveAs::Certificate, IncludeOption::EndCertificateOnly);
    // Byte for byte the certificate that was put on the token.
    QCOMPARE(ReadAll(cer), pki_.rsa.certificateDer);

    QCOMPARE_SERVICE_ERROR([&] { storetest::OpenStore(QStringLiteral("My"))->Remove(certificate); },
                           QStringLiteral("O certificado \"Rita Token\" e a sua chave estão no token %1 e não podem "
                                          "ser removidos daqui.")
                               .arg(place));
    // All three are still listed: the stored one and the two on tokens.
    QCOMPARE(storetest::Names(QStringLiteral("My")).size(), 3);
    // Every refusal above must come before a login: asking for a PIN and then refusing would cost
    // the user a prompt for nothing.
    QCOMPARE(pinUser.prompts, QStringList());
}

void TokenKeysTest::pinRefused_data() {
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("error");
    QTest::newRow("wrong PIN") << false << "9999"
                               << "O PIN do token %1 está incorreto. Restam poucas tentativas antes de o PIN ser "
                                  "bloqueado.";
    // The empty text is never used as a PIN in this row, since Answer() returns on cancel before
    // looking at it.
    QTest::newRow("prompt cancelled") << true << "" << "O PIN do token %1 não foi dado: nada foi feito.";
}

void TokenKeysTest::pinRefused() {
    QFETCH(bool, cancel);
    QFETCH(QString, given);
    QFETCH(QString, error);
    const auto signer = SignerFor(QStringLiteral("Eva Token"));
    const QString place = QString::fromUtf8(
        As<IExtendedProperty>(signer->Certificate()->ExtendedProperties()->Item(1))->Value(Encoding::Binary));
    pinUser.cancel = cancel;
    // Set in both rows; it decides the answer only when cancel is false.
    pinUser.instead = given;
    auto signedData = CoSignedData::Create();
    signedData->SetContent(ContentString::FromBytes("documento"));
    // The message names the token by its full place, slot number included, so the text in the row
    // has a %1 to fill.
    QCOMPARE_SERVICE_ERROR([&] { signedData->Sign(signer, true, Encoding::Binary); }, error.arg(place));
    // The right PIN then works, and the token says no more that tries are
    // running out.
    pinUser = PinUser();
    // Uses the same signedData again: a refused PIN must leave its content in place and ready to
    // sign.
    QVERIFY(!signedData->Sign(signer, true, Encoding::Binary).isEmpty());
    // One question, whose flag depends on what went before. After the wrong PIN the token has
    // counted a failed try, so it must be true; after a cancelled prompt no try was made, so it
    // must be false.
    QCOMPARE(pinUser.countLow, QList<bool>{!cancel});
}

void TokenKeysTest::modulesThatDoNotLoadAreSkipped() {
    const QString missing = QStringLiteral("/nao/existe/libtoken.so");
    // A shared library, but no PKCS #11 module.
    const QString notPkcs11 = QStringLiteral("/usr/lib/x86_64-linux-gnu/libp11.so.3");
    // These two come in through the settings, while the working SoftHSM stays registered with
    // p11-kit, so both sources are in use at once.
    softhsm::RegisterInSettings({missing, notPkcs11});
    // The same three certificates as before: a module that fails must not hide those of the
    // others.
    QCOMPARE(storetest::Names(QStringLiteral("My")).size(), 3);
    QStringList failed;
    bool softhsmListed = false;
    for (const ModuleState& module : DescribeTokens()) {
        if (!module.failure.isEmpty()) {
            failed.append(module.path);
        }
        // Recognised by the file that registered it, not by the library's path. SetUp made two
        // tokens, so at least two slots are expected; SoftHSM may show a further, uninitialised
        // one.
        if (module.origin.endsWith(QStringLiteral("/pkcs11/modules/chancela-teste.module"))) {
            softhsmListed = module.failure.isEmpty() && module.slotList.size() >= 2;
        }
    }
    // Both failures and no others, in the order they were registered.
    QCOMPARE(failed, (QStringList{missing, notPkcs11}));
    QVERIFY(softhsmListed);
    // The user can learn of a skipped module from the log, so each path must appear there with the
    // reason it is missing from the list.
    const QString log = QString::fromUtf8(ReadAll(LogFilePath()));
    for (const QString& path : {missing, notPkcs11}) {
        QVERIFY2(log.contains(QStringLiteral("(%1) não pôde ser carregado e foi ignorado").arg(path)), qPrintable(log));
    }
    // Takes the two paths out of the settings again, leaving the module that p11-kit knows.
    softhsm::RegisterInSettings({});
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TokenKeysTest)
#include "tst_token_keys.moc"
