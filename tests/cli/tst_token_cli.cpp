// chancela-cli with tokens: "tokens" lists modules, slots and tokens with
// their state and a module that did not load with its reason; "list My"
// marks the token's certificates (a column, and "token" in --json); a batch
// signed with the PIN from a variable or a descriptor verifies with
// openssl; the PIN is never taken from the command line, --no-input without
// a PIN and a wrong PIN write nothing; an envelope opens with the token's
// key; export of a token's key is refused.

#include "OpensslTool.h"
#include "TestStores.h"
#include "ToolRun.h"
#include "TokenPki.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <tuple>

using namespace tokentest;

using testpki::Thumbprint;

namespace {

// A file that cannot be opened reads as empty bytes, the same as an empty file, so a caller has to
// compare the result with content that is not empty for the check to mean anything.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// The certificates and tokens are set up once and shared by the tests, while each test and each
// data row gets its own work folder. init() does not touch the list of modules registered in the
// settings, so a test that changes the list puts the empty one back at its end.
class TokenCliTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void tokensCommand();
    void listMarksTokenCertificates();
    void signBatch_data();
    void signBatch();
    void pinRefusals_data();
    void pinRefusals();
    void openEnvelopeWithTheTokenKey();
    void exportOfTheTokenKeyRefused();
    void storedKeyLeavesTheTokensAlone();

private:
    QString Path(const QString& name) const { return QDir(work_->path()).filePath(name); }
    // Ends the whole run through qFatal when the bytes cannot all be written: the QVERIFY macros
    // return without a value and so cannot stand in a function that returns one. The file closes
    // as the function returns, so the path handed back names complete content and the call can be
    // used directly as an argument of a command.
    QString Write(const QString& name, const QByteArray& bytes) const {
        QFile file(Path(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
            qFatal("cannot write %s", qPrintable(name));
        }
        return Path(name);
    }
    // Checks a detached DER signature: the signed bytes are not inside it, so -content supplies
    // them. -binary keeps openssl from translating line ends, which would change the digest, and
    // -purpose any drops the check that the signer's certificate is meant for S/MIME. The chain
    // must still end at the test's own root, and the content openssl would print is discarded.
    ToolRun Verify(const QString& signature, const QString& document) const {
        return RunOpenssl({QStringLiteral("cms"), QStringLiteral("-verify"), QStringLiteral("-binary"),
                           QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"), signature,
                           QStringLiteral("-content"), document, QStringLiteral("-CAfile"), pki_.rootPem,
                           QStringLiteral("-purpose"), QStringLiteral("any"), QStringLiteral("-out"),
                           QStringLiteral("/dev/null")});
    }

    // Holds what SetUp writes for the whole run; it must not be replaced between tests, because
    // pki_ is used by all of them.
    std::unique_ptr<QTemporaryDir> files_;
    std::unique_ptr<QTemporaryDir> work_;
    Pki pki_;
    // Path of the p11-kit registration, which "tokens" prints as the last column of the module's
    // line.
    QString moduleFile_;
};

// The folder must exist before SetUp, which is given its path. path() on the configuration folder
// yields its parent, and that parent is what RegisterWithP11Kit receives.
void TokenCliTest::initTestCase() {
    files_ = std::make_unique<QTemporaryDir>(storetest::ScratchFolder() + QStringLiteral("/files-XXXXXX"));
    pki_ = SetUp(files_->path());
    // In the tool's own configuration folder, as its user would.
    moduleFile_ = softhsm::RegisterWithP11Kit(QStringLiteral("chancela-teste"), softhsm::ModulePath(),
                                              QFileInfo(certservice::CurrentPaths().configFolder).path());
}

void TokenCliTest::init() {
    // Assigning the new folder destroys the previous QTemporaryDir, which deletes its files, so a
    // signature left by one row cannot satisfy or upset the checks of the next.
    work_ = std::make_unique<QTemporaryDir>(storetest::ScratchFolder() + QStringLiteral("/work-XXXXXX"));
}

void TokenCliTest::tokensCommand() {
    // A path with no file behind it makes loading fail for certain. The command must still exit
    // with 0 and list the working module beside the failed one.
    const QString missing = QStringLiteral("/nao/existe/libtoken.so");
    softhsm::RegisterInSettings({missing});
    const CliRun text = RunCli({QStringLiteral("tokens")});
    QCOMPARE(text.code, 0);
    QVERIFY2(text.out.contains(QStringLiteral("módulo chancela-teste\t%1\t%2\n").arg(softhsm::ModulePath(), moduleFile_)),
             qPrintable(text.out));
    QVERIFY2(text.out.contains(QStringLiteral("\ttoken \"Chancela RSA\"\tpede PIN, 1 certificado com chave\n")),
             qPrintable(text.out));
    QVERIFY2(text.out.contains(QStringLiteral("\ttoken \"Chancela EC\"\tpede PIN, 1 certificado com chave\n")),
             qPrintable(text.out));
    // Only the prefix of the failure is compared, since the reason after it is free text.
    QVERIFY2(text.out.contains(QStringLiteral("módulo libtoken.so\t%1\t").arg(missing)) &&
                 text.out.contains(QStringLiteral("\tnão carregou: ")),
             qPrintable(text.out));

    const CliRun json = RunCli({QStringLiteral("tokens"), QStringLiteral("--json")});
    QCOMPARE(json.code, 0);
    const QJsonArray modules = QJsonDocument::fromJson(json.out.toUtf8()).object().value(QStringLiteral("modules")).toArray();
    QStringList labels;
    bool failureNamed = false;
    for (const QJsonValue& module : modules) {
        // The failed module is recognised by its path, and must both say it is not loaded and give
        // a reason. The flag starts as false, so a module left out of the JSON altogether fails
        // the test too.
        if (module[QStringLiteral("path")].toString() == missing) {
            failureNamed = !module[QStringLiteral("loaded")].toBool() && !module[QStringLiteral("failure")].toString().isEmpty();
        }
        for (const QJsonValue& slot : module[QStringLiteral("slots")].toArray()) {
            // SoftHSM also offers a free slot whose token is not initialized; it is passed over so
            // that only the prepared tokens are counted.
            if (slot[QStringLiteral("token")].isObject() && slot[QStringLiteral("token")][QStringLiteral("initialized")].toBool()) {
                labels.append(slot[QStringLiteral("token")][QStringLiteral("label")].toString());
            }
        }
    }
    // The order of slots is not part of what is tested, so the labels are sorted and the expected
    // list is in that order, EC before RSA. Comparing whole lists also catches duplicates: a
    // module listed twice would give four labels instead of two.
    labels.sort();
    QCOMPARE(labels, (QStringList{kEcToken, kRsaToken}));
    QVERIFY(failureNamed);
    softhsm::RegisterInSettings({});
}

void TokenCliTest::listMarksTokenCertificates() {
    const CliRun text = RunCli({QStringLiteral("list"), QStringLiteral("My")});
    QCOMPARE(text.code, 0);
    // The line end after the last certificate would otherwise add an empty fourth entry.
    const QStringList lines = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    // The dates are turned to local time before they are formatted, because an instant near
    // midnight UTC can fall on another day in the local zone.
    const QString validity = QStringLiteral("%1 a %2").arg(
        testpki::DefaultNotBefore().toLocalTime().toString(QStringLiteral("dd/MM/yyyy")),
        testpki::DefaultNotAfter().toLocalTime().toString(QStringLiteral("dd/MM/yyyy")));
    // The stored certificate comes first and its line ends at the validity, with no token column.
    // storedKeyLeavesTheTokensAlone() relies on this position when it signs with "--cert 1".
    QCOMPARE(lines[0], QStringLiteral("1\t%1\tAna Guardada\t%2").arg(Thumbprint(pki_.stored.certificateDer), validity));
    for (const auto& [name, issued, token] : {std::tuple{QStringLiteral("Rita Token"), &pki_.rsa, kRsaToken},
                                              std::tuple{QStringLiteral("Eva Token"), &pki_.ec, kEcToken}}) {
        // The two token certificates may come in either order, so the position is found from the
        // name: on the third line the index is 2, the position 3, and the line must begin with
        // "3". When no line has the name, indexOf gives -1 and the position becomes 0; value(-1)
        // is then an empty string, and the comparison fails without reading outside the list.
        const qsizetype position = lines.indexOf(lines.filter(QStringLiteral("\t%1\t").arg(name)).value(0)) + 1;
        // The first arg() fills %1 with the number; the second call then gives its four values to
        // %2 through %5 in order.
        QCOMPARE(lines.value(position - 1), QStringLiteral("%1\t%2\t%3\t%4\ttoken \"%5\"")
                                                .arg(position)
                                                .arg(Thumbprint(issued->certificateDer), name, validity, token));
    }

    const CliRun json = RunCli({QStringLiteral("list"), QStringLiteral("My"), QStringLiteral("--json")});
    QCOMPARE(json.code, 0);
    const QJsonArray certificates =
        QJsonDocument::fromJson(json.out.toUtf8()).object().value(QStringLiteral("certificates")).toArray();
    QCOMPARE(certificates.size(), 3);
    // For a stored certificate the key is absent from the object, not present with a null value.
    QVERIFY(!certificates[0].toObject().contains(QStringLiteral("token")));
    for (const QJsonValue& certificate : certificates) {
        const QString name = certificate[QStringLiteral("simpleName")].toString();
        if (name == QLatin1String("Ana Guardada")) {
            continue;
        }
        QVERIFY(certificate[QStringLiteral("hasPrivateKey")].toBool());
        QCOMPARE(certificate[QStringLiteral("token")][QStringLiteral("label")].toString(),
                 name == QLatin1String("Rita Token") ? kRsaToken : kEcToken);
        // The number after 0x is not fixed for the test, so only the text before it is compared.
        QVERIFY(certificate[QStringLiteral("token")][QStringLiteral("slot")].toString().startsWith(
            QStringLiteral("SoftHSM slot ID 0x")));
    }
}

// Two rows cover both key types and both PIN sources without running every combination.
void TokenCliTest::signBatch_data() {
    QTest::addColumn<QString>("signer");
    QTest::addColumn<bool>("fromDescriptor");
    QTest::newRow("RSA, PIN from a variable") << "rsa" << false;
    QTest::newRow("EC, PIN from a descriptor") << "ec" << true;
}

void TokenCliTest::signBatch() {
    QFETCH(QString, signer);
    QFETCH(bool, fromDescriptor);
    const bool rsa = signer == QLatin1String("rsa");
    const QString thumbprint = Thumbprint(rsa ? pki_.rsa.certificateDer : pki_.ec.certificateDer);
    const QString pin = rsa ? kRsaPin : kEcPin;
    QStringList arguments{QStringLiteral("sign"), QStringLiteral("--cert"), thumbprint};
    for (int i = 1; i <= 3; ++i) {
        // Each document has its own number in it, so a signature written under another document's
        // name would not verify.
        arguments.append(Write(QStringLiteral("peticao%1.txt").arg(i), "Petição número " + QByteArray::number(i)));
    }
    CliRun run;
    if (fromDescriptor) {
        // The PIN file ends in a line feed, as a file written by echo would. The run succeeds only
        // if that line feed is not taken as part of the PIN.
        run = RunCli(arguments + QStringList{QStringLiteral("--pin-fd"), QStringLiteral("3")}, {}, work_->path(),
                     Write(QStringLiteral("pin.txt"), pin.toLatin1() + "\n"));
    } else {
        run = RunCli(arguments + QStringList{QStringLiteral("--pin-env"), QStringLiteral("PIN_DO_TOKEN")},
                     {{QStringLiteral("PIN_DO_TOKEN"), pin}}, work_->path());
    }
    QVERIFY2(run.code == 0, qPrintable(run.err));
    // Every signature of the batch is checked by openssl against its own document; the exit code
    // of the run alone would not show that all three were written.
    for (int i = 1; i <= 3; ++i) {
        const ToolRun verified = Verify(Path(QStringLiteral("peticao%1.txt.p7s").arg(i)),
                                        Path(QStringLiteral("peticao%1.txt").arg(i)));
        QVERIFY2(verified.exitCode == 0, verified.errors.constData());
    }
}

// An empty pinVariable means that the variable is not set at all. The codes keep two cases apart:
// 2 for an option that is refused outright, 3 for a command that was understood but could not get
// or use the PIN. The last message stops at "0x" because the slot's number varies.
void TokenCliTest::pinRefusals_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("pinVariable");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("PIN on the command line")
        << QStringList{QStringLiteral("--pin"), QStringLiteral("1234")} << "" << 2
        << "O PIN não é aceito na linha de comando (--pin): use --pin-fd N ou --pin-env NOME, ou digite-o quando for "
           "pedido.";
    QTest::newRow("no input and no PIN") << QStringList{QStringLiteral("--no-input")} << "" << 3
                                         << "É preciso o PIN do token \"Chancela RSA\", mas --no-input não deixa "
                                            "pedi-lo: use --pin-fd N ou --pin-env NOME.";
    QTest::newRow("wrong PIN") << QStringList{QStringLiteral("--pin-env"), QStringLiteral("PIN_DO_TOKEN")} << "0000"
                               << 3 << "O PIN do token \"Chancela RSA\" (SoftHSM slot ID 0x";
}

void TokenCliTest::pinRefusals() {
    QFETCH(QStringList, options);
    QFETCH(QString, pinVariable);
    QFETCH(int, code);
    QFETCH(QString, message);
    const QString document = Write(QStringLiteral("peticao.txt"), "Petição");
    QMap<QString, QString> environment;
    if (!pinVariable.isEmpty()) {
        environment.insert(QStringLiteral("PIN_DO_TOKEN"), pinVariable);
    }
    const CliRun run = RunCli(QStringList{QStringLiteral("sign"), QStringLiteral("--cert"),
                                          Thumbprint(pki_.rsa.certificateDer), document} +
                                  options,
                              environment, work_->path());
    QCOMPARE(run.code, code);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // The signature would be named after the document with .p7s added, as signBatch() finds it; a
    // refusal must not leave even a partial one.
    QVERIFY(!QFile::exists(document + QStringLiteral(".p7s")));
}

// openssl encrypts for the EC token's certificate, so the content can come back only through the
// private key that belongs to it. The PEM file is then rewritten as bare Base64 and given to the
// tool, and the file it produces is compared with the original bytes.
void TokenCliTest::openEnvelopeWithTheTokenKey() {
    const QByteArray content("Só para quem tem o token.");
    const QString envelope = Path(QStringLiteral("carta.p7m"));
    const ToolRun made = RunOpenssl({QStringLiteral("cms"), QStringLiteral("-encrypt"), QStringLiteral("-binary"),
                                     QStringLiteral("-aes-128-cbc"), QStringLiteral("-in"),
                                     Write(QStringLiteral("carta"), content), QStringLiteral("-outform"),
                                     QStringLiteral("PEM"), QStringLiteral("-out"), envelope, pki_.ecPem});
    QVERIFY2(made.exitCode == 0, made.errors.constData());
    // PEM's Base64 between its two lines is the envelope's text.
    QByteArrayList lines = ReadAll(envelope).split('\n');
    // Drops the BEGIN and END lines, and the empty piece that split() leaves after the last line
    // feed.
    lines.removeIf([](const QByteArray& line) { return line.startsWith("-----") || line.isEmpty(); });
    // This overwrites the PEM under the same name, so envelope now points at the Base64 text. The
    // lines were already read into memory above.
    Write(QStringLiteral("carta.p7m"), lines.join("\r\n") + "\r\n");
    // The tool writes the opened content to this same name, the envelope's without .p7m. With
    // openssl's input still there, the comparison at the end could pass on the old file.
    QFile::remove(Path(QStringLiteral("carta")));
    const CliRun run = RunCli({QStringLiteral("open-envelope"), envelope, QStringLiteral("--pin-env"),
                               QStringLiteral("PIN_DO_TOKEN")},
                              {{QStringLiteral("PIN_DO_TOKEN"), kEcPin}}, work_->path());
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QCOMPARE(ReadAll(Path(QStringLiteral("carta"))), content);
}

void TokenCliTest::exportOfTheTokenKeyRefused() {
    const QString pfx = Path(QStringLiteral("rita.pfx"));
    // An export password is supplied so that the refusal has to come from where the key is, not
    // from a password that was not given.
    const CliRun run = RunCli({QStringLiteral("export"), QStringLiteral("My"), Thumbprint(pki_.rsa.certificateDer), pfx,
                               QStringLiteral("--password-env"), QStringLiteral("SENHA")},
                              {{QStringLiteral("SENHA"), QStringLiteral("segredo")}}, work_->path());
    QCOMPARE(run.code, 3);
    // The message is checked in two pieces, around the slot number that varies.
    QVERIFY2(run.err.contains(QStringLiteral("A chave está no token \"Chancela RSA\" (SoftHSM slot ID 0x")) &&
                 run.err.contains(QStringLiteral(") e não pode ser exportada.")),
             qPrintable(run.err));
    QVERIFY(!QFile::exists(pfx));
}

// Signing with a stored certificate and its stored key, chosen by its
// position, never reaches the tokens (loading their modules is most of a
// small signature's time): a module that cannot load is not even tried.
// Listing "My" still tries it, and says so.
void TokenCliTest::storedKeyLeavesTheTokensAlone() {
    const QString missing = QStringLiteral("/nao/existe/libtoken.so");
    softhsm::RegisterInSettings({missing});
    const QString notLoaded = QStringLiteral("(%1) não pôde ser carregado e foi ignorado").arg(missing);
    const CliRun signed_ = RunCli({QStringLiteral("sign"), QStringLiteral("--cert"), QStringLiteral("1"),
                                   Write(QStringLiteral("recibo.txt"), "recibo")},
                                  {}, work_->path());
    // Silence on the error output is the evidence that the module was not tried, since trying it
    // prints the warning held in notLoaded. It is compared before the exit code so that such a
    // warning is what the failure shows.
    QCOMPARE(signed_.err, QString());
    QCOMPARE(signed_.code, 0);
    QCOMPARE(Verify(Path(QStringLiteral("recibo.txt.p7s")), Path(QStringLiteral("recibo.txt"))).exitCode, 0);
    // The counterpart of the check above: with the same registration, listing does print the
    // warning, so the silence while signing was not due to a module that went unregistered. The
    // failure remains a warning, and the command exits with 0.
    const CliRun listed = RunCli({QStringLiteral("list"), QStringLiteral("My")});
    QCOMPARE(listed.code, 0);
    QVERIFY2(listed.err.contains(notLoaded), qPrintable(listed.err));
    softhsm::RegisterInSettings({});
}

// Runs the tests on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TokenCliTest)
#include "tst_token_cli.moc"
