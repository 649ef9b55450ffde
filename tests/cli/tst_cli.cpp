// chancela-cli as a user runs it: a child process over real stores in a
// private folder, its exit codes and Portuguese messages, and its files
// read back by the window's command layer and by the peer tools.

#include "CertificateReport.h"
#include "DocumentSignatures.h"
#include "SignerPreparation.h"

#include "CertService.h"
#include "CertificateFile.h"
#include "CodeFiles.h"
#include "FileNames.h"
#include "ServiceEnvironment.h"
#include "StoreAdmin.h"
#include "TestFiles.h"
#include "SilentServer.h"
#include "TestPki.h"
#include "TestStores.h"
#include "TestTsa.h"
#include "TimestampSettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/cms.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace certservice;
using testpki::Issued;
using testfiles::ReadAll;
using testfiles::WriteAll;

namespace {

// What one run of the tool left behind. The tests expect code 0 for success, 1 for a check that
// failed, 2 for wrong usage, 3 for input or an operation that failed and 130 after Ctrl-C; -1
// means that the process crashed or did not end in time.
struct Ran {
    int code = -1;
    QString out;
    QString err;
    QByteArray outBytes;  // out as written
};

// The lines the tool writes to standard error are compared with this in front, while those on
// standard output go without it.
const QString kPrefix = QStringLiteral("chancela-cli: ");

// A peer tool's exit code; its output in out.
int Peer(const QString& program, const QStringList& arguments, QByteArray* out = nullptr,
         const QString& folder = {}) {
    QProcess process;
    if (!folder.isEmpty()) {
        process.setWorkingDirectory(folder);
    }
    process.start(program, arguments);
    // False after two minutes, and also when the program could not be started, so a peer tool that
    // is not installed gives -1 and not a false success. The output is left untouched in that
    // case.
    if (!process.waitForFinished(120000)) {
        return -1;
    }
    if (out != nullptr) {
        *out = process.readAllStandardOutput();
    }
    // A peer that crashes has no exit code worth reading, so it counts as -1 as well; comparing
    // with 0 then catches every kind of failure.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The certificates a DER CMS message carries, encoded; none when it does
// not parse.
QList<QByteArray> CarriedCertificates(const QByteArray& message) {
    // d2i_CMS_ContentInfo moves the pointer it is given past what it has read, so it gets a cursor
    // of its own and not the array's pointer.
    const auto* cursor = reinterpret_cast<const unsigned char*>(message.constData());
    const std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(
        d2i_CMS_ContentInfo(nullptr, &cursor, message.size()), &CMS_ContentInfo_free);
    QList<QByteArray> certificates;
    if (!cms) {
        return certificates;
    }
    const auto freeCertificates = [](STACK_OF(X509) * stack) { sk_X509_pop_free(stack, X509_free); };
    // CMS_get1_certs hands out a stack with a reference to each certificate, so both the stack and
    // its items have to be freed, which sk_X509_pop_free does. It gives null for a message without
    // certificates, hence the test of carried in the loop.
    const std::unique_ptr<STACK_OF(X509), decltype(freeCertificates)> carried(CMS_get1_certs(cms.get()),
                                                                              freeCertificates);
    for (int i = 0; carried && i < sk_X509_num(carried.get()); ++i) {
        // A null pointer makes i2d_X509 allocate the buffer itself. The QByteArray copies the
        // bytes before OPENSSL_free gives that buffer back.
        unsigned char* der = nullptr;
        const int length = i2d_X509(sk_X509_value(carried.get(), i), &der);
        certificates << QByteArray(reinterpret_cast<const char*>(der), length);
        OPENSSL_free(der);
    }
    return certificates;
}

}  // namespace

// The tests work from two sides on the same stores: this process fills and reads them through the
// service, and the tool runs as a child through Cli. The certificates are made once for all tests,
// while the stores and the work folder are new for each one, so a test may change them freely.
class TestCli : public QObject {
    Q_OBJECT

private:
    // In "Root" for every test, so what it issued is trusted.
    Issued root_;
    Issued ana_;        // may sign: in "My" with its key
    Issued bruno_;      // RSA; in "AddressBook", and his key in "My" to open envelopes to him
    Issued withoutNonRepudiation_;  // key usage without non-repudiation
    // Made for the run but put in no store by init: a test that needs it adds it where it wants
    // it, as an untrusted issuer, as a new root to confirm or as someone else's certificate.
    Issued foreignRoot_;
    // Time-stamp authorities on the loopback: one that answers, one whose
    // port is closed.
    std::unique_ptr<testtsa::TestTsa> tsa_;
    std::unique_ptr<testtsa::TestTsa> closedTsa_;
    // Replaced by init, which also deletes the folder of the test before. The tool runs with it as
    // its current folder, so arguments can be plain file names, while this process reaches the
    // same files through Path.
    std::unique_ptr<QTemporaryDir> work_;
    // The parents of the service's own folders. The tool adds "chancela" to XDG_DATA_HOME and
    // XDG_CONFIG_HOME by itself, so it is given the level above.
    QString dataHome_;
    QString configHome_;
    QString storeKey_;  // the store key's file, read each time a stored key is unsealed

    QString Path(const QString& name) const { return QDir(work_->path()).filePath(name); }

    // Gives the path back so that a call can stand in the middle of an argument list: the file is
    // written before the peer tool that reads it starts.
    QString WritePem(const QString& name, const QString& pem) {
        WriteAll(Path(name), pem.toLatin1());
        return Path(name);
    }

    // The tool in the work folder, over this test's stores. fd3 is opened
    // on the file as descriptor 3 by a shell, as a user's "3<file" does;
    // a shell's ulimit -v gives it at most addressSpaceKiB of memory.
    Ran Cli(const QStringList& arguments, const QString& fd3 = {}, const QMap<QString, QString>& environment = {},
            qint64 addressSpaceKiB = 0) {
        QProcess process;
        process.setWorkingDirectory(work_->path());
        // Later entries win: the system's variables first, then this test's stores, then what the
        // caller asks for, so a test can set TZ or a password without losing the rest.
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        variables.insert(QStringLiteral("XDG_DATA_HOME"), dataHome_);
        variables.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome_);
        for (auto it = environment.begin(); it != environment.end(); ++it) {
            variables.insert(it.key(), it.value());
        }
        process.setProcessEnvironment(variables);
        // QProcess gives arguments as UTF-8, which a name of bytes that are
        // no UTF-8 (FileNames.h) is not: those go through a shell, each
        // argument as octal escapes that its printf turns into the bytes.
        const bool rawBytes = std::any_of(arguments.begin(), arguments.end(), [](const QString& argument) {
            return FileNameBytes(argument) != argument.toUtf8();
        });
        if (fd3.isEmpty() && addressSpaceKiB == 0 && !rawBytes) {
            process.start(QStringLiteral(CHANCELA_CLI), arguments);
        } else {
            // With sh -c the word after the script becomes $0 and the rest become $@, so the
            // tool's path is $0 here. The exec puts the tool in the shell's place, which makes the
            // exit code and any signal its own.
            QString script = QStringLiteral("exec \"$0\" \"$@\"");
            QStringList given = arguments;
            if (rawBytes) {
                // The for loop takes its list once, before the first turn, so the decoded
                // arguments can be appended to the same list while it runs. The shift then drops
                // the n encoded ones at the front: with two arguments the list grows to four and
                // the last two remain.
                script.prepend(QStringLiteral("n=$#; for a in \"$@\"; do set -- \"$@\" \"$(printf \"$a\")\"; done; shift $n; "));
                for (QString& argument : given) {
                    QString octal;
                    for (const char byte : FileNameBytes(argument)) {
                        // Every byte is written as a backslash and three octal digits, so 0xff
                        // becomes \377 and a space \040, and nothing in a name means anything to
                        // the shell or to printf. The cast keeps bytes above 0x7f from turning
                        // into negative numbers.
                        octal += QStringLiteral("\\%1").arg(static_cast<unsigned char>(byte), 3, 8, QLatin1Char('0'));
                    }
                    argument = octal;
                }
            }
            // The file's path goes through a variable and not into the script's text, so no
            // character in it needs quoting. The environment is set again because the process took
            // a copy of it earlier.
            if (!fd3.isEmpty()) {
                variables.insert(QStringLiteral("FD3_FILE"), fd3);
                process.setProcessEnvironment(variables);
                script += QStringLiteral(" 3<\"$FD3_FILE\"");
            }
            // Put in front last, so it runs before everything else in the script, and the limit
            // passes on to the tool through exec. The unit is KiB: 2097152 stands for 2 GiB. If
            // the limit cannot be set, the && keeps the tool from running without it.
            if (addressSpaceKiB > 0) {
                script.prepend(QStringLiteral("ulimit -v %1 && ").arg(addressSpaceKiB));
            }
            process.start(QStringLiteral("/bin/sh"),
                          QStringList{QStringLiteral("-c"), script, QStringLiteral(CHANCELA_CLI)} + given);
        }
        // Standard input ends at once, so a tool that reads from it finds the end of the input
        // instead of waiting for an answer no one will give.
        process.closeWriteChannel();
        Ran ran;
        // After four minutes the child is killed and waited for, so it does not live on into the
        // next test. The code stays at -1, which no test expects.
        if (!process.waitForFinished(240000)) {
            process.kill();
            process.waitForFinished();
            ran.err = QStringLiteral("(no fim do prazo)");
            return ran;
        }
        ran.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        // Kept besides the text because decoding replaces bytes that are no UTF-8;
        // namesThatAreNoUtf8 has to compare what was really written.
        ran.outBytes = process.readAllStandardOutput();
        ran.out = QString::fromUtf8(ran.outBytes);
        ran.err = QString::fromUtf8(process.readAllStandardError());
        return ran;
    }

    // Output that is no JSON object gives an empty one, whose values are empty too, so the
    // comparison after it fails and nothing crashes.
    QJsonObject Json(const Ran& ran) { return QJsonDocument::fromJson(ran.out.toUtf8()).object(); }

    // "documento" encrypted with the password "certa", and an envelope of
    // it to Bruno, whose key is in "My".
    void WriteEncryptedFiles() {
        // The names follow the tool's own: without --out, decrypt and open-envelope drop the last
        // extension, so these two open as doc.txt and carta.txt. Both are written in Base64, as
        // encrypt and envelope write by default.
        const auto encrypted = CoEncryptedData::Create();
        encrypted->SetContent(ContentString::FromBytes("documento"));
        encrypted->Algorithm()->SetName(EncryptionAlgorithm::Aes);
        encrypted->SetSecret(QStringLiteral("certa"), SecretType::Password);
        WriteAll(Path(QStringLiteral("doc.txt.cripto")), encrypted->Encrypt(Encoding::Base64).Bytes());
        const auto envelope = CoEnvelopedData::Create();
        envelope->SetContent(ContentString::FromBytes("documento"));
        // Position 1 of "AddressBook" is Bruno's certificate, put there by init; a test that
        // changes that store must call this first.
        envelope->Recipients()->Add(storetest::ItemOf(QStringLiteral("AddressBook"), 1));
        WriteAll(Path(QStringLiteral("carta.txt.p7m")), envelope->Encrypt(Encoding::Base64).Bytes());
    }

    void Link(const QString& pointsTo, const QString& name) {
        // symlink stores the target's text as given and does not ask whether it exists, so a
        // relative target is looked up in the work folder, and a link that points nowhere can be
        // made on purpose.
        QCOMPARE(::symlink(QFile::encodeName(pointsTo).constData(), QFile::encodeName(Path(name)).constData()), 0);
    }

    // A certificate that may sign code, with its key, in "My" at item 4.
    Issued AddCodeSigner(const QString& commonName = QStringLiteral("Ana Assinante")) {
        // Digital signature without non-repudiation, and the extended key usage for code signing:
        // sign-code takes such a certificate, while sign does not count it among those that can
        // sign documents.
        testpki::CertificateProfile profile;
        profile.subject = {{QStringLiteral("CN"), commonName}};
        profile.issuer = &root_;
        profile.key = testpki::KeyKind::Rsa2048;
        profile.keyUsage = KU_DIGITAL_SIGNATURE;
        profile.extendedKeyUsages = {QStringLiteral("1.3.6.1.5.5.7.3.3")};
        const Issued coder = testpki::Make(profile);
        // init leaves three certificates in "My", so this one lands at position 4, the number the
        // tests give to --cert. Anything added to "My" before this call would shift it.
        AddToStore(QStringLiteral("My"), coder.certificateDer, coder.privateKeyDer);
        return coder;
    }

    // Its result is meant for Cli's fd3 argument, with --password-fd 3 among the tool's arguments.
    // A second call replaces the file.
    QString PasswordFile(const QByteArray& content) {
        const QString path = Path(QStringLiteral("senha.txt"));
        WriteAll(path, content);
        return path;
    }

private slots:
    // Making keys takes time, so the certificates and the time-stamp servers are made once here.
    // The confirm hook says yes in this process only: the child does not share it, and has to be
    // answered with --yes or --no-input.
    void initTestCase() {
        InitialiseOpenSsl();
        SetConfirmHook([](const QString&) { return true; });
        root_ = testpki::MakeRoot(QStringLiteral("Raiz Teste"));
        ana_ = testpki::MakeSigner(QStringLiteral("Ana Assinante"), root_);
        // The only RSA key among the certificates init adds; the others are EC P-256.
        // cosignKeepsTheSigningOrder relies on its SignerInfo being the longer one, and
        // validityInListAndExpiring on its key's description.
        bruno_ = testpki::MakeSigner(QStringLiteral("Bruno Destinatário"), root_, testpki::KeyKind::Rsa2048);
        testpki::CertificateProfile profile;
        profile.subject = {{QStringLiteral("CN"), QStringLiteral("Sem Não repúdio")}};
        profile.issuer = &root_;
        // Without the non-repudiation bit, so the tool must refuse it for documents although its
        // key and chain are good.
        profile.keyUsage = KU_DIGITAL_SIGNATURE;
        withoutNonRepudiation_ = testpki::Make(profile);
        foreignRoot_ = testpki::MakeRoot(QStringLiteral("Raiz Estranha"));
        tsa_ = std::make_unique<testtsa::TestTsa>(root_);
        closedTsa_ = std::make_unique<testtsa::TestTsa>(root_);
        // The address stays well formed while connections to it are refused, which is how a server
        // that is down looks to the tool.
        closedTsa_->SetAnswer(testtsa::Answer::ClosedPort);
    }

    // Stores shared with the child: the service's folders here are the
    // XDG folders the tool finds on its own.
    void init() {
        const ServicePaths paths = storetest::UseFreshStores();
        // UseFreshStores gives the service's own folders; their parents are what the child needs
        // in its XDG variables to arrive at the same ones.
        dataHome_ = QFileInfo(paths.dataFolder).path();
        configHome_ = QFileInfo(paths.configFolder).path();
        storeKey_ = QDir(paths.configFolder).filePath(QStringLiteral("store.key"));
        // Resetting the pointer removes the earlier folder with everything in it, so files left by
        // one test cannot be found by the next.
        work_ = std::make_unique<QTemporaryDir>(storetest::ScratchFolder() + QStringLiteral("/work-XXXXXX"));
        QVERIFY(work_->isValid());
        AddToStore(QStringLiteral("Root"), root_.certificateDer);
        // The order of these additions fixes the positions used throughout: in "My", Ana is 1, the
        // certificate without non-repudiation 2 and Bruno 3, and in "AddressBook" Bruno is 1. "CA"
        // stays empty, which some tests count on.
        AddToStore(QStringLiteral("My"), ana_.certificateDer, ana_.privateKeyDer);
        AddToStore(QStringLiteral("My"), withoutNonRepudiation_.certificateDer, withoutNonRepudiation_.privateKeyDer);
        AddToStore(QStringLiteral("My"), bruno_.certificateDer, bruno_.privateKeyDer);
        AddToStore(QStringLiteral("AddressBook"), bruno_.certificateDer);
    }

    // ------------------------------------------------------------ stores ---

    // A store by the window's caption or the service's name, in any case.
    void storeNames_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("storeName");
        QTest::newRow("service name") << "My" << "My";
        QTest::newRow("lower case") << "my" << "My";
        QTest::newRow("caption") << "Pessoal" << "My";
        QTest::newRow("caption, other case") << "outras pessoas" << "AddressBook";
        QTest::newRow("AddressBook") << "addressbook" << "AddressBook";
        QTest::newRow("accented caption") << "Autoridades de Certificação Intermediárias" << "CA";
        // Upper case with accents: matching it takes a comparison that folds Ç and Ã as well as
        // the plain letters.
        QTest::newRow("Root caption") << "AUTORIDADES DE CERTIFICAÇÃO RAIZ CONFIÁVEIS" << "Root";
        QTest::newRow("root") << "root" << "Root";
    }
    void storeNames() {
        QFETCH(QString, given);
        QFETCH(QString, storeName);
        const Ran ran = Cli({QStringLiteral("list"), given, QStringLiteral("--json")});
        QCOMPARE(ran.code, 0);
        // Whatever was typed, the JSON gives the service's name of the store, so scripts can rely
        // on one spelling.
        QCOMPARE(Json(ran).value(QStringLiteral("store")).toString(), storeName);
    }

    // list prints position, thumbprint and name; show, chosen by either,
    // prints the window's report.
    void listAndShow_data() {
        QTest::addColumn<QString>("selector");
        QTest::newRow("position") << "3";
        // Stands for the real thumbprint, which the test reads from the store. Capital letters ask
        // for it as it is; the small-letter forms below ask for pairs of digits with a separator.
        QTest::newRow("thumbprint") << "THUMB";
        QTest::newRow("thumbprint, lower case with colons") << "thumb:";
        QTest::newRow("thumbprint with spaces") << "thumb ";
    }
    void listAndShow() {
        QFETCH(QString, selector);
        const auto bruno = storetest::ItemOf(QStringLiteral("My"), 3);
        const QString thumbprint = bruno->Thumbprint();
        // Puts a separator after every two digits and drops the last one, so "AB12CD" becomes
        // "AB:12:CD" or "AB 12 CD", the ways in which other programs show a thumbprint.
        QString spaced;
        for (qsizetype i = 0; i < thumbprint.size(); i += 2) {
            spaced += thumbprint.mid(i, 2) + (selector.endsWith(QLatin1Char(':')) ? QStringLiteral(":") : QStringLiteral(" "));
        }
        spaced.chop(1);
        // The comparison tells capitals from small letters, so the three thumbprint forms part
        // here, and the row with position 3 passes through both branches unchanged.
        if (selector == QLatin1String("THUMB")) {
            selector = thumbprint;
        } else if (selector.startsWith(QLatin1String("thumb"))) {
            selector = spaced.toLower();
        }

        const Ran listed = Cli({QStringLiteral("list"), QStringLiteral("My")});
        QCOMPARE(listed.code, 0);
        QStringList lines = listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        // Its validity last: 2020-01-01 to 2045-01-01 at midnight UTC, in
        // the local time zone.
        QCOMPARE(lines[2], QStringLiteral("3\t%1\tBruno Destinatário\t%2 a %3")
                               .arg(thumbprint,
                                    testpki::DefaultNotBefore().toLocalTime().toString(QStringLiteral("dd/MM/yyyy")),
                                    testpki::DefaultNotAfter().toLocalTime().toString(QStringLiteral("dd/MM/yyyy"))));

        const Ran shown = Cli({QStringLiteral("show"), QStringLiteral("pessoal"), selector});
        QCOMPARE(shown.code, 0);
        QString report = commands::CertificateReport(bruno);
        // The window's report ends its lines with CR LF and may have empty ones at the end. The
        // tool prints LF and exactly one line end, so the expected text is brought to that form
        // before comparing.
        report.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        while (report.endsWith(QLatin1Char('\n'))) {
            report.chop(1);
        }
        QCOMPARE(shown.out, report + QLatin1Char('\n'));
    }

    // The PFX of "My" opens with openssl and carries the key; the
    // certificate of another store is its DER under exactly the name
    // given; removal takes it out.
    void exportImportRemove() {
        // The line end belongs to the file and not to the password: openssl opens the PFX below
        // with "pass:Senha forte 1".
        const QString password = PasswordFile("Senha forte 1\n");
        Ran ran = Cli({QStringLiteral("export"), QStringLiteral("My"), QStringLiteral("1"), QStringLiteral("ana.pfx"),
                       QStringLiteral("--password-fd"), QStringLiteral("3")},
                      password);
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);
        // With -nodes openssl prints the key unencrypted, so finding PRIVATE KEY shows that the
        // file carries the key and that the password is the one given.
        QByteArray keys;
        QCOMPARE(Peer(QStringLiteral("openssl"), {QStringLiteral("pkcs12"), QStringLiteral("-in"), Path(QStringLiteral("ana.pfx")),
                                                  QStringLiteral("-passin"), QStringLiteral("pass:Senha forte 1"),
                                                  QStringLiteral("-nodes")},
                      &keys),
                 0);
        QVERIFY(keys.contains("PRIVATE KEY"));

        ran = Cli({QStringLiteral("export"), QStringLiteral("AddressBook"), QStringLiteral("1"), QStringLiteral("bruno.cer")});
        QCOMPARE(ran.code, 0);
        // The very bytes of the certificate, so the export neither re-encodes it nor adds PEM
        // armour. The next check looks for a second extension added to a name that already had
        // one.
        QCOMPARE(ReadAll(Path(QStringLiteral("bruno.cer"))), bruno_.certificateDer);
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("bruno.cer.cer"))));

        ran = Cli({QStringLiteral("remove"), QStringLiteral("AddressBook"), QStringLiteral("1")});
        QCOMPARE(ran.code, 0);
        QCOMPARE(storetest::Names(QStringLiteral("AddressBook")), QStringList());

        // Back from the file, and the PFX into a store that lacks it.
        ran = Cli({QStringLiteral("import"), QStringLiteral("AddressBook"), QStringLiteral("bruno.cer")});
        QCOMPARE(ran.code, 0);
        QCOMPARE(ran.out, QStringLiteral("bruno.cer: 1 certificado novo no repositório \"AddressBook\"\n"));
        QCOMPARE(storetest::Names(QStringLiteral("AddressBook")), QStringList{QStringLiteral("Bruno Destinatário")});
        // Again: nothing new, and the words in the plural.
        ran = Cli({QStringLiteral("import"), QStringLiteral("AddressBook"), QStringLiteral("bruno.cer")});
        // The certificate is already there, so the store keeps one copy, and zero takes the plural
        // in the message.
        QCOMPARE(ran.out, QStringLiteral("bruno.cer: 0 certificados novos no repositório \"AddressBook\"\n"));
    }

    // The password of a PFX from a descriptor: the first line, whatever
    // ends it, and nothing after it.
    void importPfxPasswordFromDescriptor_data() {
        QTest::addColumn<QByteArray>("fileContent");
        QTest::newRow("line ended by LF") << QByteArray("s3nh@ com espaço\n");
        QTest::newRow("no line end") << QByteArray("s3nh@ com espaço");
        QTest::newRow("CR LF") << QByteArray("s3nh@ com espaço\r\n");
        QTest::newRow("a second line is not part of it") << QByteArray("s3nh@ com espaço\noutra linha\n");
    }
    void importPfxPasswordFromDescriptor() {
        QFETCH(QByteArray, fileContent);
        WritePem(QStringLiteral("c.pem"), ana_.certificatePem());
        WritePem(QStringLiteral("k.pem"), ana_.privateKeyPem());
        // The PFX is made by openssl with a password that has an accent-free symbol, a space and a
        // cedilla, so the bytes read from the descriptor must reach the decryption unchanged.
        QCOMPARE(Peer(QStringLiteral("openssl"), {QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-in"),
                                                  Path(QStringLiteral("c.pem")), QStringLiteral("-inkey"), Path(QStringLiteral("k.pem")),
                                                  QStringLiteral("-out"), Path(QStringLiteral("ana.pfx")), QStringLiteral("-passout"),
                                                  QStringLiteral("pass:s3nh@ com espaço")}),
                 0);
        const Ran ran = Cli({QStringLiteral("import"), QStringLiteral("CA"), QStringLiteral("ana.pfx"),
                             QStringLiteral("--password-fd"), QStringLiteral("3")},
                            PasswordFile(fileContent));
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);
        // "CA" is empty at the start of each test, so the list must hold this one name. The key
        // has to come along as well, which the next line checks.
        QCOMPARE(storetest::Names(QStringLiteral("CA")), QStringList{QStringLiteral("Ana Assinante")});
        QVERIFY(storetest::ItemOf(QStringLiteral("CA"), 1)->HasPrivateKey());
    }

    // A PFX in any form Load reads is known as one, so its password is
    // asked for: in plain Base64, and BER as NSS-based browsers export it.
    void importPfxAsOtherProgramsWriteIt_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QStringList>("names");
        // The one position whose certificate must have a private key; the test checks that the
        // others have none.
        QTest::addColumn<int>("itemWithKey");
        QTest::newRow("plain Base64") << "base64" << QStringList{QStringLiteral("Ana Assinante")} << 1;
        QTest::newRow("BER from NSS")
            << "nss"
            << QStringList{QStringLiteral("Intermediária do Navegador"), QStringLiteral("Raiz do Navegador"),
                           QStringLiteral("Bruna do Navegador")}
            << 3;
    }
    void importPfxAsOtherProgramsWriteIt() {
        QFETCH(QString, form);
        QFETCH(QStringList, names);
        QFETCH(int, itemWithKey);
        QByteArray password = "segredo";
        if (form == QLatin1String("nss")) {
            // The fixture was not made by this test, so its password is fixed with the file; the
            // other branch makes its PFX with "segredo".
            password = "senha-do-navegador";
            QVERIFY(QFile::copy(QStringLiteral(PFX_FIXTURES_DIR "/nss-export.p12"), Path(QStringLiteral("c.pfx"))));
        } else {
            WritePem(QStringLiteral("c.pem"), ana_.certificatePem());
            WritePem(QStringLiteral("k.pem"), ana_.privateKeyPem());
            // Without -out openssl writes the PFX to standard output, where Peer collects it.
            QByteArray pfx;
            QCOMPARE(Peer(QStringLiteral("openssl"), {QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-in"),
                                                      Path(QStringLiteral("c.pem")), QStringLiteral("-inkey"), Path(QStringLiteral("k.pem")),
                                                      QStringLiteral("-passout"), QStringLiteral("pass:segredo")},
                          &pfx),
                     0);
            // Base64 with no armour lines around it, so nothing but the content tells what the
            // file is.
            WriteAll(Path(QStringLiteral("c.pfx")), pfx.toBase64() + "\n");
        }
        const Ran ran = Cli({QStringLiteral("import"), QStringLiteral("CA"), QStringLiteral("c.pfx"),
                             QStringLiteral("--password-fd"), QStringLiteral("3")},
                            PasswordFile(password));
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);
        QCOMPARE(storetest::Names(QStringLiteral("CA")), names);
        // Checks every item and not only the one with the key, so a key attached to the wrong
        // certificate of the chain is caught.
        for (int item = 1; item <= names.size(); ++item) {
            QCOMPARE(storetest::ItemOf(QStringLiteral("CA"), item)->HasPrivateKey(), item == itemWithKey);
        }
    }

    // A PFX with its chain, imported into My: the certificate with the key
    // stays there, the intermediate goes to "CA", the root to "Root" only
    // when the question is answered yes (else to "CA"); My holds no
    // authority for --cert to pick.
    void importPfxPutsTheChainApart_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("caNames");
        QTest::addColumn<QStringList>("rootNames");
        QTest::newRow("--yes") << "--yes" << QStringList{QStringLiteral("AC da Dora")}
                               << QStringList{QStringLiteral("Raiz Teste"), QStringLiteral("Raiz da Dora")};
        QTest::newRow("--no-input")
            << "--no-input" << QStringList{QStringLiteral("AC da Dora"), QStringLiteral("Raiz da Dora")}
            << QStringList{QStringLiteral("Raiz Teste")};
    }
    void importPfxPutsTheChainApart() {
        QFETCH(QString, answer);
        QFETCH(QStringList, caNames);
        QFETCH(QStringList, rootNames);
        // Three levels, root, intermediate and Dora, of which no store knows any before the
        // import; whatever turns up in "CA" and "Root" therefore came from the PFX.
        const Issued root = testpki::MakeRoot(QStringLiteral("Raiz da Dora"));
        const Issued intermediate = testpki::MakeIntermediate(QStringLiteral("AC da Dora"), root);
        const Issued dora = testpki::MakeSigner(QStringLiteral("Dora"), intermediate);
        WritePem(QStringLiteral("c.pem"), dora.certificatePem());
        WritePem(QStringLiteral("k.pem"), dora.privateKeyPem());
        // Both authorities go into one file because openssl takes the additional certificates of a
        // PFX from a single -certfile.
        WritePem(QStringLiteral("cadeia.pem"), intermediate.certificatePem() + root.certificatePem());
        QCOMPARE(Peer(QStringLiteral("openssl"),
                      {QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-in"), Path(QStringLiteral("c.pem")),
                       QStringLiteral("-inkey"), Path(QStringLiteral("k.pem")), QStringLiteral("-certfile"),
                       Path(QStringLiteral("cadeia.pem")), QStringLiteral("-passout"), QStringLiteral("pass:segredo"),
                       QStringLiteral("-out"), Path(QStringLiteral("dora.pfx"))}),
                 0);
        const Ran ran = Cli({QStringLiteral("import"), QStringLiteral("My"), QStringLiteral("dora.pfx"),
                             QStringLiteral("--password-fd"), QStringLiteral("3"), answer},
                            PasswordFile("segredo"));
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);
        // The three certificates of init and Dora, in that order, and neither authority: positions
        // given to --cert keep pointing at certificates that can sign.
        QCOMPARE(storetest::Names(QStringLiteral("My")),
                 (QStringList{QStringLiteral("Ana Assinante"), QStringLiteral("Sem Não repúdio"),
                              QStringLiteral("Bruno Destinatário"), QStringLiteral("Dora")}));
        QVERIFY(storetest::ItemOf(QStringLiteral("My"), 4)->HasPrivateKey());
        // The answer decides only where the root goes. With --no-input it joins the intermediate
        // in "CA", and the import still succeeds.
        QCOMPARE(storetest::Names(QStringLiteral("CA")), caNames);
        QCOMPARE(storetest::Names(QStringLiteral("Root")), rootNames);
    }

    // A new root is a trust decision: --no-input fails and adds nothing,
    // --yes adds it.
    void rootImportConfirmation_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("rootAfter");
        // The exit code is 3 and the store keeps its one root: without an answer the question
        // counts as refused, and the message names the option that would have confirmed it.
        QTest::newRow("--no-input: fails, nothing changes")
            << "--no-input" << 3
            << "raiz.cer: É preciso confirmar uma alteração do repositório \"Root\", mas --no-input não deixa perguntar: "
               "nada foi alterado (use --yes para confirmar).\n"
            << QStringList{QStringLiteral("Raiz Teste")};
        QTest::newRow("--yes: added") << "--yes" << 0 << "" << QStringList{QStringLiteral("Raiz Teste"), QStringLiteral("Raiz Estranha")};
    }
    void rootImportConfirmation() {
        QFETCH(QString, option);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QStringList, rootAfter);
        WriteAll(Path(QStringLiteral("raiz.cer")), foreignRoot_.certificateDer);
        const Ran ran = Cli({QStringLiteral("import"), QStringLiteral("Root"), QStringLiteral("raiz.cer"), option});
        // A row with no message expects standard error to be wholly empty, so the prefix is added
        // only when there is text to compare.
        QCOMPARE(ran.err, message.isEmpty() ? QString() : kPrefix + message);
        QCOMPARE(ran.code, code);
        QCOMPARE(storetest::Names(QStringLiteral("Root")), rootAfter);
    }

    // Every format and encoding, read back by openssl or by its layout.
    void exportStore_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("base64");
        QTest::newRow("pkcs7, binary") << "pkcs7" << false;
        QTest::newRow("pkcs7, base64") << "pkcs7" << true;
        QTest::newRow("serialized, binary") << "serialized" << false;
        QTest::newRow("serialized, base64") << "serialized" << true;
    }
    void exportStore() {
        QFETCH(QString, format);
        QFETCH(bool, base64);
        QStringList arguments{QStringLiteral("export-store"), QStringLiteral("My"), QStringLiteral("lista"),
                              QStringLiteral("--format"), format};
        if (base64) {
            arguments << QStringLiteral("--base64");
        }
        const Ran ran = Cli(arguments);
        QCOMPARE(ran.code, 0);
        QCOMPARE(ran.out, QStringLiteral("3 certificados do repositório \"My\" gravados em \"lista\"\n"));
        QVERIFY2(!QFileInfo::exists(Path(QStringLiteral("lista.p7b"))), "no extension is added on the command line");
        QByteArray written = ReadAll(Path(QStringLiteral("lista")));
        if (base64) {
            // As many CR LF pairs as LF characters means that no line ends in a bare LF.
            // fromBase64 then skips the line ends, and the checks below are the same for both
            // encodings.
            QVERIFY(written.endsWith("\r\n"));
            QCOMPARE(written.count("\r\n"), written.count('\n'));
            written = QByteArray::fromBase64(written);
        }
        if (format == QLatin1String("pkcs7")) {
            WriteAll(Path(QStringLiteral("lista.der")), written);
            QByteArray printed;
            QCOMPARE(Peer(QStringLiteral("openssl"), {QStringLiteral("pkcs7"), QStringLiteral("-inform"), QStringLiteral("DER"),
                                                      QStringLiteral("-in"), Path(QStringLiteral("lista.der")),
                                                      QStringLiteral("-print_certs")},
                          &printed),
                     0);
            // One PEM block for each certificate of "My", counted in what openssl prints from the
            // package.
            QCOMPARE(printed.count("-----BEGIN CERTIFICATE-----"), 3);
        } else {
            // No peer tool is called for this format, so its layout is checked: the fixed bytes at
            // the start, Ana's certificate in plain DER somewhere inside, and twelve zero bytes at
            // the end.
            QCOMPARE(written.left(8), QByteArray::fromHex("0000000043455254"));
            QVERIFY(written.contains(ana_.certificateDer));
            QVERIFY(written.endsWith(QByteArray(12, '\0')));
        }
    }

    // -------------------------------------------------------- signatures ---

    // A signature made by the tool verifies with openssl and through the
    // command layer the window verifies with.
    void signVerifiesWithPeerAndWindow_data() {
        QTest::addColumn<bool>("attached");
        QTest::newRow("detached") << false;
        QTest::newRow("attached") << true;
    }
    void signVerifiesWithPeerAndWindow() {
        QFETCH(bool, attached);
        // The length is given because the text holds a zero byte, at which a plain literal would
        // end. With the CR LF and the 0xff, a command that treated the document as text would
        // change it.
        const QByteArray document("Contrato de prestação\r\n\0\xff fim", 29);
        WriteAll(Path(QStringLiteral("contrato.pdf")), document);
        QStringList arguments{QStringLiteral("sign"), QStringLiteral("--cert"), QStringLiteral("1"), QStringLiteral("contrato.pdf")};
        if (attached) {
            arguments << QStringLiteral("--attached");
        }
        const Ran ran = Cli(arguments);
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);
        const QString signature = Path(QStringLiteral("contrato.pdf.p7s"));
        QCOMPARE(ran.out, QStringLiteral("contrato.pdf: assinado em \"contrato.pdf.p7s\" (%1)\n")
                              .arg(attached ? QStringLiteral("atachada") : QStringLiteral("destacada")));

        const QString rootPem = WritePem(QStringLiteral("raiz.pem"), root_.certificatePem());
        // An attached signature brings its content, so -content is added for the detached one
        // only. In both cases openssl writes the content it verified to "saida", which must equal
        // the document.
        QStringList peer{QStringLiteral("cms"), QStringLiteral("-verify"), QStringLiteral("-binary"), QStringLiteral("-inform"),
                         QStringLiteral("DER"), QStringLiteral("-in"), signature, QStringLiteral("-CAfile"), rootPem,
                         QStringLiteral("-purpose"), QStringLiteral("any"), QStringLiteral("-out"), Path(QStringLiteral("saida"))};
        if (!attached) {
            peer << QStringLiteral("-content") << Path(QStringLiteral("contrato.pdf"));
        }
        QCOMPARE(Peer(QStringLiteral("openssl"), peer), 0);
        QCOMPARE(ReadAll(Path(QStringLiteral("saida"))), document);

        // The second argument says whether the signature is detached, the opposite of the row's
        // value. The same message must give one signer with a trusted chain here too.
        const QList<commands::SignerChain> chains = commands::VerifyDocumentSignatures(
            ReadAll(signature), !attached, ContentString::FromBytes(document));
        QCOMPARE(chains.size(), 1);
        QVERIFY(chains[0].trusted);
        QCOMPARE(chains[0].signer->Thumbprint(), storetest::ItemOf(QStringLiteral("My"), 1)->Thumbprint());
    }

    // The tool's signatures carry the signer's chain but not the root, so
    // openssl given the root alone builds it (the window's choice, the
    // end-entity certificate only, leaves it "unable to get local issuer
    // certificate"); --signer-only gives the window's choice.
    void signatureCarriesTheChainButNotTheRoot_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("signerOnly");
        QTest::newRow("sign") << "sign" << false;
        QTest::newRow("sign --signer-only") << "sign" << true;
        QTest::newRow("cosign") << "cosign" << false;
        QTest::newRow("cosign --signer-only") << "cosign" << true;
    }
    void signatureCarriesTheChainButNotTheRoot() {
        QFETCH(QString, command);
        QFETCH(bool, signerOnly);
        // The intermediate is in "CA" and the signer in "My", so the tool has to look into another
        // store to complete the chain it puts into the message.
        const Issued intermediate = testpki::MakeIntermediate(QStringLiteral("AC Intermediária"), root_);
        const Issued daniela = testpki::MakeSigner(QStringLiteral("Daniela Cadeia"), intermediate);
        AddToStore(QStringLiteral("CA"), intermediate.certificateDer);
        AddToStore(QStringLiteral("My"), daniela.certificateDer, daniela.privateKeyDer);
        // Makes sure that position 4 is the certificate meant; otherwise --cert 4 below would test
        // another signer without anyone noticing.
        QCOMPARE(storetest::ItemOf(QStringLiteral("My"), 4)->GetInfo(CertInfo::SubjectSimpleName),
                 QStringLiteral("Daniela Cadeia"));
        WriteAll(Path(QStringLiteral("laudo.txt")), "laudo");
        QStringList arguments{"sign", "--cert", "4", "laudo.txt"};
        if (command == QLatin1String("cosign")) {
            // Ana signs first, so there is a message to co-sign. Her certificate comes straight
            // from the root and needs no intermediate; if one is found in the message, the
            // co-signature brought it.
            QCOMPARE(Cli({"sign", "--cert", "1", "laudo.txt"}).code, 0);
            arguments = QStringList{"cosign", "--cert", "4", "laudo.txt.p7s"};
        }
        if (signerOnly) {
            arguments << QStringLiteral("--signer-only");
        }
        const Ran ran = Cli(arguments);
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);

        const QList<QByteArray> certificates = CarriedCertificates(ReadAll(Path(QStringLiteral("laudo.txt.p7s"))));
        QVERIFY(certificates.contains(daniela.certificateDer));
        // The intermediate is there exactly when --signer-only is not, while the signer's own
        // certificate is there in both cases and the root in neither.
        QCOMPARE(certificates.contains(intermediate.certificateDer), !signerOnly);
        QVERIFY(!certificates.contains(root_.certificateDer));

        const QString rootPem = WritePem(QStringLiteral("raiz.pem"), root_.certificatePem());
        const int verified = Peer(QStringLiteral("openssl"),
                                  {"cms", "-verify", "-binary", "-inform", "DER", "-in", Path("laudo.txt.p7s"),
                                   "-content", Path("laudo.txt"), "-CAfile", rootPem, "-purpose", "any", "-out",
                                   Path("conferido")});
        // The practical difference: openssl knows the root alone, so without the intermediate in
        // the message it cannot link the signer to it and the check must fail.
        QCOMPARE(verified == 0, !signerOnly);
    }

    // A batch finds the signer's chain once and puts it into every
    // signature, one file at a time or several at once: each output
    // carries the intermediate (not the root) and verifies with the peer
    // against the root alone.
    void batchSignaturesEachCarryTheChain_data() {
        QTest::addColumn<QString>("jobs");
        QTest::newRow("one at a time") << "1";
        QTest::newRow("four at once") << "4";
    }
    void batchSignaturesEachCarryTheChain() {
        QFETCH(QString, jobs);
        const Issued intermediate = testpki::MakeIntermediate(QStringLiteral("AC Intermediária"), root_);
        const Issued daniela = testpki::MakeSigner(QStringLiteral("Daniela Cadeia"), intermediate);
        AddToStore(QStringLiteral("CA"), intermediate.certificateDer);
        AddToStore(QStringLiteral("My"), daniela.certificateDer, daniela.privateKeyDer);
        QStringList files;
        // Twelve files for at most four jobs, so each job has to take several files and reuse the
        // chain found at the start.
        for (int i = 0; i < 12; ++i) {
            files << QStringLiteral("laudo%1.txt").arg(i);
            WriteAll(Path(files.last()), QByteArray("laudo ") + QByteArray::number(i));
        }
        // The test does not make the folder "assinados"; the tool creates it, also when several
        // jobs write there.
        const Ran ran = Cli(QStringList{"sign", "--cert", "4", "--jobs", jobs, "--out-dir", "assinados"} + files);
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);

        const QString rootPem = WritePem(QStringLiteral("raiz.pem"), root_.certificatePem());
        for (const QString& file : files) {
            const QString signature = Path(QStringLiteral("assinados/") + file + QStringLiteral(".p7s"));
            const QList<QByteArray> certificates = CarriedCertificates(ReadAll(signature));
            // Exactly two, the signer and the intermediate, so a batch neither leaves the chain
            // out of later files nor puts certificates in twice.
            QCOMPARE(certificates.size(), 2);
            QVERIFY(certificates.contains(daniela.certificateDer));
            QVERIFY(certificates.contains(intermediate.certificateDer));
            QCOMPARE(Peer(QStringLiteral("openssl"),
                          {"cms", "-verify", "-binary", "-inform", "DER", "-in", signature, "-content", Path(file),
                           "-CAfile", rootPem, "-purpose", "any", "-out", Path("conferido")}),
                     0);
        }
    }

    // A signature of the window's command layer verifies with the tool,
    // attached and detached found by the tool itself; a changed document
    // is a failed check.
    void windowSignatureVerifiesWithCli() {
        const QByteArray document("Procuração\n");
        WriteAll(Path(QStringLiteral("procuracao.txt")), document);
        const auto ana = storetest::ItemOf(QStringLiteral("My"), 1);
        // The time is passed to the signer and compared again at the end, so the test does not
        // depend on how long the signing takes.
        const QDateTime signedAt = QDateTime::currentDateTimeUtc();
        const auto signer = commands::PrepararSignatario(ana, Path(QStringLiteral("procuracao.txt")), signedAt);
        WriteAll(Path(QStringLiteral("procuracao.txt.p7s")),
                 commands::SignDocument(ContentString::FromBytes(document), signer, true));

        Ran ran = Cli({QStringLiteral("verify"), QStringLiteral("procuracao.txt.p7s"), QStringLiteral("--json")});
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);
        // The results form a list with one entry for each file, so a single file is read from
        // position 0.
        const QJsonObject result = Json(ran).value(QStringLiteral("results")).toArray().at(0).toObject();
        QCOMPARE(result.value(QStringLiteral("attached")).toBool(), false);
        QCOMPARE(result.value(QStringLiteral("trusted")).toBool(), true);
        const QJsonArray chain =
            result.value(QStringLiteral("signers")).toArray().at(0).toObject().value(QStringLiteral("chain")).toArray();
        // The signer comes first and the root last. Ana was issued by the root itself, so the
        // chain has just these two.
        QCOMPARE(chain.size(), 2);
        QCOMPARE(chain.at(1).toObject().value(QStringLiteral("simpleName")).toString(), QStringLiteral("Raiz Teste"));
        QCOMPARE(chain.at(1).toObject().value(QStringLiteral("statusText")).toString(), QStringLiteral("OK"));
        // The signing time the window wrote, to the second.
        const QDateTime signingTime = QDateTime::fromString(
            result.value(QStringLiteral("signers")).toArray().at(0).toObject().value(QStringLiteral("signingTime")).toString(),
            Qt::ISODate);
        // The signature keeps whole seconds, so the milliseconds are taken off before comparing:
        // 10:20:30.456 is expected back as 10:20:30.000.
        QCOMPARE(signingTime, signedAt.addMSecs(-signedAt.time().msec()));

        ran = Cli({QStringLiteral("verify"), QStringLiteral("procuracao.txt.p7s")});
        QCOMPARE(ran.out.section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("procuracao.txt.p7s: 1 assinatura confere com o documento (destacada)"));

        // The last letter o becomes a zero, which leaves the length as it was, so only the digest
        // can tell the two documents apart. The failure has code 1, a check that failed, and not
        // 3, a file that could not be read.
        WriteAll(Path(QStringLiteral("procuracao.txt")), "Procuraçã0\n");
        ran = Cli({QStringLiteral("verify"), QStringLiteral("procuracao.txt.p7s")});
        QCOMPARE(ran.code, 1);
        QCOMPARE(ran.err, kPrefix + QStringLiteral("procuracao.txt.p7s: A assinatura de \"Ana Assinante\" não confere com o documento.\n"));
    }

    // verify --out writes the document an attached signature carries,
    // exactly its bytes, whoever made the message; a detached signature
    // carries none and is refused, writing nothing.
    void verifyWritesTheAttachedContent_data() {
        QTest::addColumn<QString>("maker");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("error");
        // The %1 is the place for the file's name. It is filled for a refusal found while working
        // on a file, and left empty for the one known from the options alone, with --document.
        const QString refused = kPrefix + QStringLiteral(
            "%1--out e --out-dir gravam o conteúdo de uma assinatura atachada; uma assinatura destacada não o contém "
            "(o documento é o arquivo que ela cobre).\n");
        QTest::newRow("attached by us") << "ours" << QStringList{"--out", "copia.bin"} << "copia.bin" << 0 << QString();
        // With --out-dir the file gets the message's name without its last extension, so
        // laudo.bin.p7m gives saidas/laudo.bin.
        QTest::newRow("attached by us, --out-dir")
            << "ours" << QStringList{"--out-dir", "saidas"} << "saidas/laudo.bin" << 0 << QString();
        QTest::newRow("attached by openssl, DER")
            << "openssl" << QStringList{"--out", "copia.bin"} << "copia.bin" << 0 << QString();
        QTest::newRow("attached by openssl, streamed (BER)")
            << "openssl -stream" << QStringList{"--out", "copia.bin"} << "copia.bin" << 0 << QString();
        QTest::newRow("detached, its document found by name")
            << "detached" << QStringList{"--out", "copia.bin"} << "" << 2 << refused.arg(QStringLiteral("laudo.bin.p7m: "));
        QTest::newRow("detached, with --document")
            << "detached" << QStringList{"--out", "copia.bin", "--document", "laudo.bin"} << "" << 2 << refused.arg(QString());
    }
    void verifyWritesTheAttachedContent() {
        QFETCH(QString, maker);
        QFETCH(QStringList, options);
        QFETCH(QString, written);
        QFETCH(int, code);
        QFETCH(QString, error);
        // Several of the tool's chunks, with bytes of every value.
        QByteArray document;
        // 700 KiB in which the low byte of i * 31 repeats every 256 bytes and i / 977 shifts that
        // pattern as it goes: byte 0 is 0 and byte 977 is 80. A chunk that is lost, repeated or
        // out of place therefore changes the result.
        for (int i = 0; i < 700 * 1024; ++i) {
            document += static_cast<char>((i * 31 + i / 977) & 0xFF);
        }
        WriteAll(Path(QStringLiteral("laudo.bin")), document);
        const QString message = QStringLiteral("laudo.bin.p7m");
        if (maker == QLatin1String("ours") || maker == QLatin1String("detached")) {
            QStringList sign{"sign", "--cert", "1", "laudo.bin", "--out", message};
            if (maker == QLatin1String("ours")) {
                sign << QStringLiteral("--attached");
            }
            QCOMPARE(Cli(sign).code, 0);
        } else {
            const QString signer = WritePem(QStringLiteral("ana.pem"), ana_.certificatePem());
            const QString key = WritePem(QStringLiteral("ana.key"), ana_.privateKeyPem());
            // -nodetach puts the document into the message, and -stream, added for one row, makes
            // openssl write it with indefinite lengths and in pieces, which the tool has to join
            // again.
            QStringList peer{"cms", "-sign", "-binary", "-nodetach", "-md", "sha256", "-in", Path("laudo.bin"),
                             "-signer", signer, "-inkey", key, "-outform", "DER", "-out", Path(message)};
            if (maker.endsWith(QLatin1String("-stream"))) {
                peer << QStringLiteral("-stream");
            }
            QCOMPARE(Peer(QStringLiteral("openssl"), peer), 0);
        }
        // The document goes away: what is written comes from the message.
        QVERIFY(QFile::rename(Path(QStringLiteral("laudo.bin")), Path(QStringLiteral("original.bin"))));
        // The detached rows get their document back under its name, so they are refused because
        // the message carries no content and not because the document is missing.
        if (maker == QLatin1String("detached")) {
            QVERIFY(QFile::copy(Path(QStringLiteral("original.bin")), Path(QStringLiteral("laudo.bin"))));
        }

        const Ran ran = Cli(QStringList{QStringLiteral("verify"), message} + options);
        QCOMPARE(ran.err, error);
        QCOMPARE(ran.code, code);
        // An empty name marks the rows that must be refused. They end here, after checking that no
        // file came into being.
        if (written.isEmpty()) {
            QVERIFY(!QFileInfo::exists(Path(QStringLiteral("copia.bin"))));
            return;
        }
        QVERIFY2(ran.out.endsWith(QStringLiteral("  conteúdo gravado em \"%1\"\n").arg(written)), qPrintable(ran.out));
        QVERIFY(ReadAll(Path(written)) == document);
        // An existing output is replaced only with --force.
        const Ran again = Cli(QStringList{QStringLiteral("verify"), message} + options);
        QCOMPARE(again.code, 2);
        QCOMPARE(again.err, kPrefix + QStringLiteral("%1: O arquivo \"%2\" já existe: use --force para substituí-lo.\n")
                                          .arg(message, written));
        QCOMPARE(Cli(QStringList{QStringLiteral("verify"), message, QStringLiteral("--force")} + options).code, 0);
        QVERIFY(ReadAll(Path(written)) == document);
    }

    // An untrusted chain is a failed check, reported per position with
    // the window's status text.
    void untrustedChainIsAFailedCheck() {
        testpki::CertificateProfile profile;
        profile.subject = {{QStringLiteral("CN"), QStringLiteral("Carla Estranha")}};
        profile.issuer = &foreignRoot_;
        profile.keyUsage = KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION;
        const Issued carla = testpki::Make(profile);
        AddToStore(QStringLiteral("My"), carla.certificateDer, carla.privateKeyDer);
        // The foreign root goes into "CA" and not into "Root": the chain can be built up to it, so
        // the failure is one of trust and not of a missing issuer.
        AddToStore(QStringLiteral("CA"), foreignRoot_.certificateDer);
        WriteAll(Path(QStringLiteral("nota.txt")), "nota");
        // Signing itself works with an untrusted chain. The tool reports the lack of trust when
        // the signature is verified.
        QCOMPARE(Cli({QStringLiteral("sign"), QStringLiteral("--cert"), QStringLiteral("4"), QStringLiteral("nota.txt"),
                      QStringLiteral("--attached")})
                     .code,
                 0);
        const Ran ran = Cli({QStringLiteral("verify"), QStringLiteral("nota.txt.p7s")});
        QCOMPARE(ran.code, 1);
        QCOMPARE(ran.err, kPrefix + QStringLiteral("nota.txt.p7s: A cadeia de \"Carla Estranha\" não é confiável.\n"));
        // For scripts: the failure's and each position's machine names.
        const Ran json = Cli({QStringLiteral("verify"), QStringLiteral("nota.txt.p7s"), QStringLiteral("--json")});
        const QJsonObject result = Json(json).value(QStringLiteral("results")).toArray().at(0).toObject();
        QCOMPARE(result.value(QStringLiteral("errorCode")).toString(), QStringLiteral("untrustedChain"));
        // Position 1 of the list, counted from zero, is the root. The plain output calls the same
        // place "2." because it counts from one.
        const QJsonObject top = result.value(QStringLiteral("signers")).toArray().at(0).toObject()
                                    .value(QStringLiteral("chain")).toArray().at(1).toObject();
        QCOMPARE(top.value(QStringLiteral("statusCodes")).toArray(), QJsonArray{QStringLiteral("untrustedRoot")});
        QCOMPARE(top.value(QStringLiteral("statusFlags")).toArray(), QJsonArray{QStringLiteral("Raiz não confiável")});
        QVERIFY2(ran.out.contains(QStringLiteral("2. Raiz Estranha (%1): Raiz não confiável")
                                      .arg(storetest::ItemOf(QStringLiteral("CA"), 1)->Thumbprint())),
                 qPrintable(ran.out));
        // The content of an untrusted signer's message is not written out.
        const Ran out = Cli({QStringLiteral("verify"), QStringLiteral("nota.txt.p7s"), QStringLiteral("--out"),
                             QStringLiteral("nota-copia.txt")});
        // The signature matches the document, yet the content is held back, because the signer's
        // chain decides as well. The message says so in a sentence added to the usual one.
        QCOMPARE(out.code, 1);
        QCOMPARE(out.err, kPrefix + QStringLiteral("nota.txt.p7s: A cadeia de \"Carla Estranha\" não é confiável. "
                                                   "O conteúdo não foi gravado.\n"));
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("nota-copia.txt"))));
    }

    // Names from others reach the terminal with their control characters
    // shown, not obeyed: a certificate name that clears the screen and
    // forges a trusted signer's line on its own, and a file name with an
    // escape sequence, in verify, list and show.
    void hostileTextShowsEscaped() {
        testpki::CertificateProfile profile;
        profile.subject = {{QStringLiteral("CN"),
                            QStringLiteral("Mallory\x1b[2J\r\n  signatário 2: Ana: cadeia confiável\u009b")}};
        profile.issuer = &foreignRoot_;
        profile.keyUsage = KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION;
        const Issued mallory = testpki::Make(profile);
        AddToStore(QStringLiteral("My"), mallory.certificateDer, mallory.privateKeyDer);
        // Chosen by thumbprint, since the certificate's name holds control characters and would be
        // awkward to give as an argument.
        const QString thumbprint =
            QString::fromLatin1(QCryptographicHash::hash(mallory.certificateDer, QCryptographicHash::Sha1).toHex());
        const QString document = QStringLiteral("nota\x1b[1m.txt");
        WriteAll(Path(document), "nota");
        QCOMPARE(Cli({QStringLiteral("sign"), QStringLiteral("--cert"), thumbprint, QStringLiteral("--attached"), document})
                     .code,
                 0);
        // The expected form has real backslashes: the escape character becomes the four characters
        // \x1b, CR and LF become \r and \n, and U+009B becomes \x9b. Letters with accents stay as
        // they are.
        const QString shown = QStringLiteral("Mallory\\x1b[2J\\r\\n  signatário 2: Ana: cadeia confiável\\x9b");
        // LF is not looked for here, because the tool's own lines end with it. A line end taken
        // from the name is caught by searching for the forged line at the start of a line.
        const auto raw = [](const QString& text) {
            return text.contains(QChar(0x1b)) || text.contains(QLatin1Char('\r')) || text.contains(QChar(0x9b));
        };

        const Ran verified = Cli({QStringLiteral("verify"), document + QStringLiteral(".p7s")});
        QCOMPARE(verified.code, 1);
        QVERIFY2(!raw(verified.out) && !raw(verified.err), qPrintable(verified.out + verified.err));
        QVERIFY2(verified.out.startsWith(QStringLiteral("nota\\x1b[1m.txt.p7s: ")), qPrintable(verified.out));
        QVERIFY2(verified.out.contains(QStringLiteral("  signatário 1: %1 (").arg(shown)), qPrintable(verified.out));
        // The forged text may appear inside the first signer's line, with its line end escaped,
        // but must not begin a line of its own, where it would pass for a second signer.
        QVERIFY2(!verified.out.contains(QStringLiteral("\n  signatário 2")), qPrintable(verified.out));
        QVERIFY2(verified.err.contains(QStringLiteral("A cadeia de \"%1\" não é confiável.").arg(shown)),
                 qPrintable(verified.err));

        const Ran listed = Cli({QStringLiteral("list"), QStringLiteral("My")});
        QVERIFY2(!raw(listed.out), qPrintable(listed.out));
        // The name, then its validity.
        QVERIFY2(listed.out.contains(QStringLiteral("\t%1\t").arg(shown)), qPrintable(listed.out));

        const Ran details = Cli({QStringLiteral("show"), QStringLiteral("My"), thumbprint});
        QCOMPARE(details.code, 0);
        QVERIFY2(!raw(details.out), qPrintable(details.out));
        // show spreads the name over its report in its own layout, so only the first part of it is
        // looked for, escaped in the same way.
        QVERIFY2(details.out.contains(QStringLiteral("Mallory\\x1b[2J")), qPrintable(details.out));
        QVERIFY2(!details.out.contains(QStringLiteral("\n  signatário 2")), qPrintable(details.out));
    }

    // Co-signing rewrites the message in place with one more signer,
    // attached and detached.
    void cosign_data() {
        QTest::addColumn<bool>("attached");
        QTest::newRow("attached") << true;
        QTest::newRow("detached") << false;
    }
    void cosign() {
        QFETCH(bool, attached);
        const QByteArray document("acordo");
        WriteAll(Path(QStringLiteral("acordo.txt")), document);
        QStringList sign{QStringLiteral("sign"), QStringLiteral("--cert"), QStringLiteral("1"), QStringLiteral("acordo.txt")};
        if (attached) {
            sign << QStringLiteral("--attached");
        }
        QCOMPARE(Cli(sign).code, 0);
        // Given without --out, so the message is replaced by one that holds both signatures.
        // Bruno, at position 3, is the second signer.
        const Ran ran = Cli({QStringLiteral("cosign"), QStringLiteral("--cert"), QStringLiteral("3"), QStringLiteral("acordo.txt.p7s")});
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);
        const QList<commands::SignerChain> chains = commands::VerifyDocumentSignatures(
            ReadAll(Path(QStringLiteral("acordo.txt.p7s"))), !attached, ContentString::FromBytes(document));
        // Both signers have to be in the message; the window's layer raises no error for the first
        // one, whose signature must survive the rewriting.
        QCOMPARE(chains.size(), 2);
    }

    // verify lists the signers in the order they signed: Bruno (RSA, the
    // longer SignerInfo, after Ana's in the DER SET) first. Co-signing again
    // with a certificate that already signed is refused, and done with --yes.
    void cosignKeepsTheSigningOrder() {
        const QByteArray document("acordo");
        WriteAll(Path(QStringLiteral("acordo.txt")), document);
        // Signed a while ago, so the co-signature is later by any clock.
        const QDateTime earlier(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
        // Bruno signs through the command layer because the signing time can be chosen there. The
        // last argument is false, so the document is inside the message.
        WriteAll(Path(QStringLiteral("acordo.txt.p7s")),
                 commands::SignDocument(ContentString::FromBytes(document),
                                        commands::PrepararSignatario(storetest::ItemOf(QStringLiteral("My"), 3),
                                                                     QStringLiteral("acordo.txt"), earlier),
                                        false));
        Ran ran = Cli({QStringLiteral("cosign"), QStringLiteral("--cert"), QStringLiteral("1"), QStringLiteral("acordo.txt.p7s")});
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);
        ran = Cli({QStringLiteral("verify"), QStringLiteral("acordo.txt.p7s")});
        QCOMPARE(ran.code, 0);
        // Keeps only the lines that introduce a signer, so the chains printed between them do not
        // disturb the positions.
        const QStringList signers = ran.out.split(QLatin1Char('\n')).filter(QStringLiteral("  signatário "));
        QCOMPARE(signers.size(), 2);
        QVERIFY2(signers[0].startsWith(QStringLiteral("  signatário 1: Bruno Destinatário")), qPrintable(signers[0]));
        QVERIFY2(signers[1].startsWith(QStringLiteral("  signatário 2: Ana Assinante")), qPrintable(signers[1]));

        // A copy of the message before the refused attempt: the file has to be the same byte for
        // byte afterwards, and not merely hold two signers still.
        const QByteArray twice = ReadAll(Path(QStringLiteral("acordo.txt.p7s")));
        ran = Cli({QStringLiteral("cosign"), QStringLiteral("--cert"), QStringLiteral("1"), QStringLiteral("acordo.txt.p7s")});
        // The text ends with a line end, so the part after the last one is empty and the part
        // before it, at -2, is the last line.
        QCOMPARE(ran.err.section(QLatin1Char('\n'), -2, -2),
                 kPrefix + QStringLiteral("acordo.txt.p7s: O certificado \"Ana Assinante\" já assinou \"acordo.txt.p7s\": a "
                                          "mensagem não foi coassinada de novo."));
        QVERIFY(ran.code != 0);
        QCOMPARE(ReadAll(Path(QStringLiteral("acordo.txt.p7s"))), twice);
        ran = Cli({QStringLiteral("cosign"), QStringLiteral("--yes"), QStringLiteral("--cert"), QStringLiteral("1"),
                   QStringLiteral("acordo.txt.p7s")});
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);
        // Bruno, Ana and Ana again. The message is attached, so no content needs to be given.
        QCOMPARE(commands::VerifyDocumentSignatures(ReadAll(Path(QStringLiteral("acordo.txt.p7s"))), false, {}).size(), 3);
    }

    // Several files: each on its own line, one missing file reported and
    // the others signed; the exit code is the failure's.
    void batchGoesPastAFailure() {
        WriteAll(Path(QStringLiteral("a.txt")), "a");
        WriteAll(Path(QStringLiteral("b.txt")), "b");
        // The missing file stands between two good ones, so both what comes before a failure and
        // what comes after it are covered. Without --jobs the lines must follow the order given.
        const Ran ran = Cli({QStringLiteral("sign"), QStringLiteral("--cert"), QStringLiteral("1"), QStringLiteral("a.txt"),
                             QStringLiteral("falta.txt"), QStringLiteral("b.txt"), QStringLiteral("--out-dir"),
                             QStringLiteral("assinados")});
        QCOMPARE(ran.code, 3);
        QCOMPARE(ran.out, QStringLiteral("a.txt: assinado em \"assinados/a.txt.p7s\" (destacada)\n"
                                         "b.txt: assinado em \"assinados/b.txt.p7s\" (destacada)\n"));
        QCOMPARE(ran.err, kPrefix + QStringLiteral("falta.txt: Não foi possível abrir o arquivo \"falta.txt\": o arquivo ou a pasta não existe.\n"));
        QVERIFY(QFileInfo::exists(Path(QStringLiteral("assinados/a.txt.p7s"))));
        QVERIFY(QFileInfo::exists(Path(QStringLiteral("assinados/b.txt.p7s"))));
        // Two outputs and nothing else, so the file that failed left no empty or temporary file in
        // the folder.
        QCOMPARE(QDir(Path(QStringLiteral("assinados"))).entryList(QDir::Files).size(), 2);
    }

    // --jobs: the files are worked on at once, their lines still in the
    // order given, and the exit code is the worst file's: the same output
    // as one at a time. The first file is the largest, so it ends last.
    void parallelBatchKeepsOrderAndWorstCode_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("code");
        QTest::newRow("hash, a missing file") << QStringLiteral("hash") << 3;
        QTest::newRow("verify, a signature that does not check") << QStringLiteral("verify") << 1;
        QTest::newRow("verify, and a missing file") << QStringLiteral("verify-missing") << 3;
    }
    void parallelBatchKeepsOrderAndWorstCode() {
        QFETCH(QString, command);
        QFETCH(int, code);
        {
            QFile large(Path(QStringLiteral("grande.bin")));
            // 256 MiB made by setting the size, which writes no data. It is large enough that the
            // small files after it are finished first when four jobs run.
            QVERIFY(large.open(QIODevice::WriteOnly));
            QVERIFY(large.resize(qint64{256} << 20));
        }
        QStringList files{QStringLiteral("grande.bin")};
        for (int i = 0; i < 8; ++i) {
            files << QStringLiteral("doc%1.txt").arg(i);
            WriteAll(Path(files.last()), QByteArray("documento ") + QByteArray::number(i));
        }
        QStringList arguments;
        if (command == QLatin1String("hash")) {
            // Between doc2.txt and doc3.txt, so a failure in the middle must neither stop the
            // later files nor move their lines.
            files.insert(4, QStringLiteral("falta.txt"));
            arguments = QStringList{QStringLiteral("hash")} + files;
        } else {
            // Signs every document attached, the large one included, to have messages for verify.
            QCOMPARE(Cli(QStringList{QStringLiteral("sign"), QStringLiteral("--cert"), QStringLiteral("1"),
                                     QStringLiteral("--attached")} + files).code, 0);
            QStringList messages;
            for (const QString& file : files) {
                messages << file + QStringLiteral(".p7s");
            }
            // One byte of one document changed inside its signature.
            QByteArray tampered = ReadAll(Path(messages[3]));
            const qsizetype at = tampered.indexOf("documento 2");
            QVERIFY(at > 0);
            // A small d becomes a capital one, so the length and the structure of the message stay
            // as they were and only the digest is wrong.
            tampered[at] = 'D';
            WriteAll(Path(messages[3]), tampered);
            if (command == QLatin1String("verify-missing")) {
                // This row has a failed check, code 1, and a missing file, code 3; the batch must
                // end with the higher one, although the missing file comes later.
                messages.insert(6, QStringLiteral("falta.p7s"));
            }
            arguments = QStringList{QStringLiteral("verify")} + messages;
        }
        const Ran one = Cli(arguments + QStringList{QStringLiteral("--jobs"), QStringLiteral("1")});
        const Ran many = Cli(arguments + QStringList{QStringLiteral("--jobs"), QStringLiteral("4")});
        QCOMPARE(one.code, code);
        QCOMPARE(many.code, code);
        // The run with one job is the measure for the one with four: both channels must be the
        // same text, which covers order, wording and counts at once.
        QCOMPARE(many.out, one.out);
        QCOMPARE(many.err, one.err);
        QVERIFY(one.out.indexOf(QStringLiteral("grande.bin")) < one.out.indexOf(QStringLiteral("doc0.txt")));
        // No job at all is wrong usage and must be refused, not taken as a request to choose a
        // number.
        QCOMPARE(Cli(arguments + QStringList{QStringLiteral("--jobs"), QStringLiteral("0")}).code, 2);
    }

    // sign and sign-code with --jobs: the lines and the exit code of one file
    // at a time, with one bad file among good ones, and every output
    // verifies with the peer. The first file is the largest, so it ends
    // last.
    void parallelSigningKeepsOrderAndWorstCode_data() {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("bad");
        QTest::newRow("sign, detached, a missing file") << QStringList{"sign", "--cert", "1"} << "falta.txt";
        QTest::newRow("sign, attached, a missing file")
            << QStringList{"sign", "--cert", "1", "--attached"} << "falta.txt";
        QTest::newRow("sign-code, a file that is not code") << QStringList{"sign-code", "--cert", "4"} << "leia.exe";
    }
    void parallelSigningKeepsOrderAndWorstCode() {
        QFETCH(QStringList, command);
        QFETCH(QString, bad);
        const bool code = command.first() == QLatin1String("sign-code");
        // sign-code needs a certificate that may sign code; this puts one at position 4, which the
        // row's arguments already name.
        if (code) {
            AddCodeSigner();
        }
        const bool attached = command.contains(QStringLiteral("--attached"));
        QStringList files;
        QList<QByteArray> contents;
        files << (code ? QStringLiteral("grande.exe") : QStringLiteral("grande.bin"));
        // An image of 32 MiB for sign-code and 64 MiB of one letter for sign, both far larger than
        // the files after them, so with four jobs the first file is still being worked on when
        // others are done.
        contents << (code ? codefiles::WritePeImage(codefiles::PeBits::Pe32, qsizetype{32} << 20)
                          : QByteArray(qsizetype{64} << 20, 'g'));
        for (int i = 0; i < 8; ++i) {
            files << (code ? QStringLiteral("programa%1.exe") : QStringLiteral("doc%1.txt")).arg(i);
            // Even numbers give 32-bit images and odd ones 64-bit images, each larger than the
            // last by 0x200 bytes: 0x400 for the first and 0x1200 for the eighth. No two files
            // have the same content, so mixed-up outputs are noticed.
            contents << (code ? codefiles::WritePeImage(i % 2 == 0 ? codefiles::PeBits::Pe32 : codefiles::PeBits::Pe32Plus,
                                                        0x400 + 0x200 * i)
                              : QByteArray("documento ") + QByteArray::number(i));
        }
        // Both runs must start alike: sign-code changes its files in place, and sign refuses an
        // output that exists already. The folder is emptied and filled again before each run.
        const auto freshFiles = [&] {
            for (const QString& name : QDir(work_->path()).entryList(QDir::Files)) {
                QVERIFY(QFile::remove(Path(name)));
            }
            for (qsizetype i = 0; i < files.size(); ++i) {
                WriteAll(Path(files[i]), contents[i]);
            }
            // For sign-code the bad file exists and is no program. For sign it is left out, so the
            // failure there is a missing file.
            if (code) {
                WriteAll(Path(bad), "isto não é um programa");
            }
        };
        QStringList operands = files;
        operands.insert(4, bad);
        freshFiles();
        const Ran one = Cli(command + operands + QStringList{QStringLiteral("--jobs"), QStringLiteral("1")});
        freshFiles();
        const Ran many = Cli(command + operands + QStringList{QStringLiteral("--jobs"), QStringLiteral("4")});
        QCOMPARE(one.code, 3);
        QCOMPARE(many.code, 3);
        QCOMPARE(many.out, one.out);
        QCOMPARE(many.err, one.err);
        // One line on standard output for each of the nine good files; the bad one speaks on
        // standard error only.
        QCOMPARE(many.out.count(QLatin1Char('\n')), files.size());
        QVERIFY(many.err.startsWith(kPrefix + bad + QStringLiteral(": ")));
        QVERIFY(many.out.indexOf(files[0]) < many.out.indexOf(files[1]));

        const QString rootPem = WritePem(QStringLiteral("raiz.pem"), root_.certificatePem());
        // Looks at what the run with four jobs left, since freshFiles removed the outputs of the
        // first run.
        for (qsizetype i = 0; i < files.size(); ++i) {
            if (code) {
                // The start of the image is as it was, which shows that each output still belongs
                // to its own program; the peer tool then judges the signature where it is
                // installed.
                QVERIFY(ReadAll(Path(files[i])).startsWith(contents[i].left(0x40)));
                if (QStandardPaths::findExecutable(QStringLiteral("osslsigncode")).isEmpty()) {
                    continue;
                }
                QCOMPARE(Peer(QStringLiteral("osslsigncode"),
                              {QStringLiteral("verify"), QStringLiteral("-CAfile"), rootPem, QStringLiteral("-in"),
                               Path(files[i])}),
                         0);
                continue;
            }
            QStringList peer{QStringLiteral("cms"), QStringLiteral("-verify"), QStringLiteral("-binary"),
                             QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"),
                             Path(files[i] + QStringLiteral(".p7s")), QStringLiteral("-CAfile"), rootPem,
                             QStringLiteral("-purpose"), QStringLiteral("any"), QStringLiteral("-out"),
                             Path(QStringLiteral("conferido"))};
            if (!attached) {
                peer << QStringLiteral("-content") << Path(files[i]);
            }
            QCOMPARE(Peer(QStringLiteral("openssl"), peer), 0);
            // openssl writes out the document it verified, so a signature stored beside the wrong
            // file would show here even if it were good in itself.
            QCOMPARE(ReadAll(Path(QStringLiteral("conferido"))), contents[i]);
        }
    }

    // The key sealed in the store is opened once for a whole batch, on one
    // thread or several: the store key's file is read once, not once per
    // file.
    void storedKeyOpenedOncePerCommand_data() {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("jobs");
        QTest::newRow("sign, one at a time") << QStringList{"sign", "--cert", "1"} << "1";
        QTest::newRow("sign, four at once") << QStringList{"sign", "--cert", "1"} << "4";
        QTest::newRow("sign-code, four at once") << QStringList{"sign-code", "--cert", "4"} << "4";
    }
    void storedKeyOpenedOncePerCommand() {
        QFETCH(QStringList, command);
        QFETCH(QString, jobs);
        const bool code = command.first() == QLatin1String("sign-code");
        if (code) {
            AddCodeSigner();
        }
        QStringList files;
        for (int i = 0; i < 6; ++i) {
            files << (code ? QStringLiteral("programa%1.exe") : QStringLiteral("doc%1.txt")).arg(i);
            WriteAll(Path(files.last()), code ? codefiles::WritePeImage(codefiles::PeBits::Pe32)
                                              : QByteArray("documento ") + QByteArray::number(i));
        }
        // Without this check a wrong path would only show up as a watch that cannot be added,
        // which says less about the cause.
        QVERIFY(QFileInfo::exists(storeKey_));
        // Non-blocking, so the reading loop ends when the queue is empty instead of waiting for
        // further events. The watch is added after AddCodeSigner, so what this process does with
        // the key's file is not counted.
        const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watcher >= 0);
        // Each open followed by its close: identical events in a row would
        // be merged into one.
        QVERIFY(::inotify_add_watch(watcher, QFile::encodeName(storeKey_).constData(), IN_OPEN | IN_CLOSE) >= 0);
        // Cli returns after the child has ended, so every event of the run is in the queue before
        // the loop starts to read.
        const Ran ran = Cli(command + files + QStringList{QStringLiteral("--jobs"), jobs});
        int opens = 0;
        // Events have different lengths, so one read may bring many of them. The buffer is aligned
        // because the structure is read in place.
        alignas(inotify_event) char events[4096];
        for (ssize_t got; (got = ::read(watcher, events, sizeof events)) > 0;) {
            for (char* at = events; at < events + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // Only the opens are added up; the closes are there to keep two opens from
                // standing side by side in the queue.
                opens += (event->mask & IN_OPEN) != 0 ? 1 : 0;
                // A record is the fixed part and len further bytes for a name, so the next one
                // starts after both.
                at += sizeof(inotify_event) + event->len;
            }
        }
        ::close(watcher);
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);
        QCOMPARE(ran.out.count(QLatin1Char('\n')), files.size());
        // One open for six files and for either number of jobs. Zero would fail as well, and would
        // mean that the key had not come from the store.
        QCOMPARE(opens, 1);
    }

    // Ctrl-C while a large document is read: the tool stops at the next
    // chunk with 130, as a shell reports SIGINT, and leaves neither the
    // signature nor a temporary file, for each command that writes one.
    // Code is signed in place: the image is left as it was. While a
    // time-stamp server keeps the signature waiting, Ctrl-C ends the wait
    // at once the same way.
    void interruptedCommandLeavesNothing_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("attached signature")
            << QStringList{QStringLiteral("sign"), QStringLiteral("--cert"), QStringLiteral("1"),
                           QStringLiteral("--attached"), QStringLiteral("disco.img")}
            << QStringLiteral("disco.img") << QStringLiteral("disco.img.p7s");
        QTest::newRow("envelope")
            << QStringList{QStringLiteral("envelope"), QStringLiteral("--cert"), QStringLiteral("1"),
                           QStringLiteral("disco.img")}
            << QStringLiteral("disco.img") << QStringLiteral("disco.img.p7m");
        QTest::newRow("code signature")
            << QStringList{QStringLiteral("sign-code"), QStringLiteral("--cert"), QStringLiteral("4"),
                           QStringLiteral("disco.exe")}
            << QStringLiteral("disco.exe") << QString();
        // SILENT is replaced in the test by the address of a server that takes the connection and
        // does not answer; its port is known only then.
        QTest::newRow("signature waiting for a time-stamp server")
            << QStringList{QStringLiteral("sign"), QStringLiteral("--cert"), QStringLiteral("1"),
                           QStringLiteral("--tsa"), QStringLiteral("SILENT"), QStringLiteral("peticao.txt")}
            << QStringLiteral("peticao.txt") << QStringLiteral("peticao.txt.p7s");
    }
    void interruptedCommandLeavesNothing() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, input);
        QFETCH(QString, output);
        const SilentServer silent;
        // Looked up before the replacement, because afterwards the word is no longer among the
        // arguments.
        const bool waitsForServer = arguments.contains(QStringLiteral("SILENT"));
        arguments.replaceInStrings(QStringLiteral("SILENT"), silent.Url());
        QByteArray start;
        if (arguments.first() == QLatin1String("sign-code")) {
            AddCodeSigner(QStringLiteral("Ana Programadora"));
            // An image with gigabytes of data after its sections, under the
            // 4 GiB a signed image may have.
            start = codefiles::WritePeImage(codefiles::PeBits::Pe32);
            WriteAll(Path(input), start);
        }
        if (waitsForServer) {
            WriteAll(Path(input), QByteArray("Petição inicial.\n"));
        } else {
            // Sparse: gigabytes to read at no cost of disk.
            QFile image(Path(input));
            // Opened for reading and writing because WriteOnly alone would empty the file and lose
            // the image just written.
            QVERIFY(image.open(QIODevice::ReadWrite));
            // 8 GiB for a document and 3 GiB for an image. The shift is done on a qint64, as these
            // values do not fit in an int.
            QVERIFY(image.resize(start.isEmpty() ? qint64{8} << 30 : qint64{3} << 30));
        }
        const QFileInfo before(Path(input));
        // A file that is rewritten and renamed into place has the same name and may have the same
        // content, but gets another inode. Comparing the numbers shows that the input was not
        // replaced.
        const auto inode = [&] {
            struct stat status {};
            return ::stat(QFile::encodeName(Path(input)).constData(), &status) == 0 ? status.st_ino : ino_t{0};
        };
        const ino_t inodeBefore = inode();
        // Cli waits for its child to end, so the process is started here by hand, with the same
        // folder and stores, to be able to send it a signal.
        QProcess process;
        process.setWorkingDirectory(work_->path());
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        variables.insert(QStringLiteral("XDG_DATA_HOME"), dataHome_);
        variables.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome_);
        process.setProcessEnvironment(variables);
        process.start(QStringLiteral(CHANCELA_CLI), arguments);
        QVERIFY(process.waitForStarted());
        process.closeWriteChannel();
        // Gives the tool time to start, find the certificate and get into the long read or the
        // wait for the server; a signal sent earlier would test less.
        QTest::qWait(700);
        QElapsedTimer sinceInterrupt;
        sinceInterrupt.start();
        QCOMPARE(::kill(static_cast<pid_t>(process.processId()), SIGINT), 0);
        QVERIFY(process.waitForFinished(60000));
        if (waitsForServer) {
            // The server would keep it 10 s.
            QVERIFY2(sinceInterrupt.elapsed() < 1000, qPrintable(QString::number(sinceInterrupt.elapsed())));
        }
        // The tool catches the signal and ends by itself. 130 is 128 + 2, the number of SIGINT, so
        // a normal exit with this code differs from being killed by the signal.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 130);
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
                 kPrefix + QStringLiteral("Interrompido: o arquivo em andamento não foi gravado.\n"));
        if (!output.isEmpty()) {
            QVERIFY(!QFileInfo::exists(Path(output)));
        }
        // Hidden and system files are listed too, since a temporary file is often given a name
        // that an ordinary listing leaves out. The input must be the only entry.
        QCOMPARE(QDir(work_->path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{input});
        const QFileInfo after(Path(input));
        QCOMPARE(after.size(), before.size());
        QCOMPARE(after.lastModified(), before.lastModified());
        QCOMPARE(inode(), inodeBefore);
        if (!start.isEmpty()) {
            QFile image(Path(input));
            QVERIFY(image.open(QIODevice::ReadOnly));
            // The first bytes of the image are as they were written, so the signature was not
            // begun in place.
            QCOMPARE(image.read(start.size()), start);
        }
    }

    // ------------------------------------------------------------- code ---

    // The service refuses a signer whose extended key usage leaves code
    // signing out; this one has it.
    void signCodeAndVerify() {
        AddCodeSigner();
        // Small, with its code inside the first few hundred bytes, so the byte changed at 0x300
        // further down lies in the part the signature covers.
        WriteAll(Path(QStringLiteral("programa.exe")), codefiles::WritePeImage(codefiles::PeBits::Pe32));
        Ran ran = Cli({QStringLiteral("sign-code"), QStringLiteral("--cert"), QStringLiteral("4"), QStringLiteral("programa.exe")});
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);
        ran = Cli({QStringLiteral("verify-code"), QStringLiteral("programa.exe")});
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);
        QVERIFY(ran.out.contains(QStringLiteral("Ana Assinante")));
        if (!QStandardPaths::findExecutable(QStringLiteral("osslsigncode")).isEmpty()) {
            const QString rootPem = WritePem(QStringLiteral("raiz.pem"), root_.certificatePem());
            QByteArray said;
            // A second opinion where the peer is installed; without it the test still checks the
            // tool against itself.
            QCOMPARE(Peer(QStringLiteral("osslsigncode"), {QStringLiteral("verify"), QStringLiteral("-CAfile"), rootPem,
                                                          QStringLiteral("-in"), Path(QStringLiteral("programa.exe"))},
                          &said),
                     0);
        }
        // One byte of the code changed: the signature no longer covers it.
        QByteArray image = ReadAll(Path(QStringLiteral("programa.exe")));
        // The exclusive or with a value other than zero always gives a different byte, whatever
        // was there before.
        image[0x300] = static_cast<char>(image[0x300] ^ 0x55);
        WriteAll(Path(QStringLiteral("programa.exe")), image);
        ran = Cli({QStringLiteral("verify-code"), QStringLiteral("programa.exe")});
        QCOMPARE(ran.code, 1);
    }

    // Must fail: a certificate outside its validity signs nothing, before
    // any file, naming its dates (exit 2, as a signer that may not sign).
    void signerOutsideItsValidityIsRefused_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("file");
        QTest::newRow("sign") << "sign" << "doc.txt";
        // The address refuses connections. If the tool asked for the timestamp before looking at
        // the dates, the error would be about the server and not about the certificate.
        QTest::newRow("sign with a timestamp") << "sign --tsa CLOSEDTSA" << "doc.txt";
        QTest::newRow("cosign") << "cosign" << "assinado.p7m";
        QTest::newRow("sign-code") << "sign-code" << "programa.exe";
    }
    void signerOutsideItsValidityIsRefused() {
        QFETCH(QString, command);
        QFETCH(QString, file);
        testpki::CertificateProfile profile;
        profile.subject = {{QStringLiteral("CN"), QStringLiteral("Vencida")}};
        profile.issuer = &root_;
        profile.keyUsage = KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION;
        // With both key usages and code signing allowed, the dates are the only reason left to
        // refuse this certificate in each of the rows.
        profile.extendedKeyUsages = {QStringLiteral("1.3.6.1.5.5.7.3.3")};
        // Noon UTC, so the local date in the message is 30/06 in every zone less than twelve hours
        // away from UTC.
        profile.notBefore = QDateTime(QDate(2020, 6, 30), QTime(12, 0), Qt::UTC);
        profile.notAfter = QDateTime(QDate(2021, 6, 30), QTime(12, 0), Qt::UTC);
        const Issued expired = testpki::Make(profile);
        AddToStore(QStringLiteral("My"), expired.certificateDer, expired.privateKeyDer);
        WriteAll(Path(QStringLiteral("doc.txt")), "documento");
        WriteAll(Path(QStringLiteral("assinado.p7m")),
                 commands::SignDocument(ContentString::FromBytes("documento"),
                                        commands::PrepararSignatario(storetest::ItemOf(QStringLiteral("My"), 1),
                                                                     QStringLiteral("doc.txt"), QDateTime::currentDateTime()),
                                        true));
        WriteAll(Path(QStringLiteral("programa.exe")), codefiles::WritePeImage(codefiles::PeBits::Pe32));
        // For cosign and sign-code the input is also where the output would go, so comparing it
        // afterwards shows that the refusal came before any writing.
        const QByteArray before = ReadAll(Path(file));
        QStringList arguments = command.split(QLatin1Char(' '));
        arguments.replaceInStrings(QStringLiteral("CLOSEDTSA"), closedTsa_->Url());
        const Ran ran = Cli(arguments + QStringList{QStringLiteral("--cert"), QStringLiteral("4"), file});
        QCOMPARE(ran.err, kPrefix + QStringLiteral("O certificado \"Vencida\" expirou em 30/06/2021 (válido de 30/06/2020 a "
                                                   "30/06/2021): uma assinatura feita com ele não seria válida. Escolha "
                                                   "outro certificado.\n"));
        QCOMPARE(ran.code, 2);
        QCOMPARE(ReadAll(Path(file)), before);
        QVERIFY(!QFile::exists(Path(QStringLiteral("doc.txt.p7s"))));
    }

    // list --json gives each certificate's validity and whether it can sign
    // documents now; expiring lists the ones with keys that have not expired
    // yet and expire within the days given (exit 1 when there is one).
    void validityInListAndExpiring() {
        // Makes a certificate that lacks nothing but perhaps the right dates, and puts it into
        // "My" with its key; the root is the trusted one.
        const auto withKey = [this](const QString& name, const QDateTime& from, const QDateTime& to) {
            testpki::CertificateProfile profile;
            profile.subject = {{QStringLiteral("CN"), name}};
            profile.issuer = &root_;
            profile.keyUsage = KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION;
            profile.notBefore = from;
            profile.notAfter = to;
            const Issued issued = testpki::Make(profile);
            AddToStore(QStringLiteral("My"), issued.certificateDer, issued.privateKeyDer);
        };
        withKey(QStringLiteral("Vencida"), QDateTime(QDate(2020, 6, 30), QTime(12, 0), Qt::UTC),
                QDateTime(QDate(2021, 6, 30), QTime(12, 0), Qt::UTC));
        // Not valid until 2090, so it cannot sign now, but it has a key and an end date that lies
        // ahead, which makes it one for expiring to list.
        withKey(QStringLiteral("Futura"), QDateTime(QDate(2090, 6, 30), QTime(12, 0), Qt::UTC),
                QDateTime(QDate(2095, 6, 30), QTime(12, 0), Qt::UTC));
        // With no private key it can neither sign nor be reported by expiring, whatever its dates
        // are.
        AddToStore(QStringLiteral("My"), foreignRoot_.certificateDer);  // no key

        Ran ran = Cli({QStringLiteral("list"), QStringLiteral("My"), QStringLiteral("--json")});
        QCOMPARE(ran.code, 0);
        QMap<QString, bool> canSign;
        for (const QJsonValue& listed : Json(ran)[QStringLiteral("certificates")].toArray()) {
            canSign.insert(listed[QStringLiteral("simpleName")].toString(), listed[QStringLiteral("canSign")].toBool());
            const QString name = listed[QStringLiteral("simpleName")].toString();
            // Bruno has the only RSA key, so every other name must be reported as EC P-256.
            QVERIFY2(listed[QStringLiteral("keyKind")].toString() ==
                         (name == QStringLiteral("Bruno Destinatário") ? QStringLiteral("RSA 2048") : QStringLiteral("EC P-256")),
                     qPrintable(name + QLatin1Char(' ') + listed[QStringLiteral("keyKind")].toString()));
            if (listed[QStringLiteral("simpleName")].toString() == QLatin1String("Vencida")) {
                QCOMPARE(listed[QStringLiteral("notBefore")].toString(), QStringLiteral("2020-06-30T12:00:00Z"));
                QCOMPARE(listed[QStringLiteral("notAfter")].toString(), QStringLiteral("2021-06-30T12:00:00Z"));
            }
        }
        // Compared as a whole, so a certificate too many or too few fails as well. Four reasons
        // for a no are present: key usage, expired, not yet valid and without a key.
        QCOMPARE(canSign, (QMap<QString, bool>{{QStringLiteral("Ana Assinante"), true},
                                               {QStringLiteral("Sem Não repúdio"), false},
                                               {QStringLiteral("Bruno Destinatário"), true},
                                               {QStringLiteral("Vencida"), false},
                                               {QStringLiteral("Futura"), false},
                                               {QStringLiteral("Raiz Estranha"), false}}));

        // Nothing of these expires in the next 30 days: 2045 and 2095 are far.
        ran = Cli({QStringLiteral("expiring")});
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.out, QString());
        QCOMPARE(ran.code, 0);
        // A century covers both, but neither the expired one nor the one
        // without a key.
        ran = Cli({QStringLiteral("expiring"), QStringLiteral("--days"), QStringLiteral("36500")});
        QCOMPARE(ran.code, 1);
        QStringList names;
        for (const QString& line : ran.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // The fields are separated by tabs and counted from zero, so field 2 is the name,
            // after the position and the thumbprint.
            names << line.section(QLatin1Char('\t'), 2, 2);
        }
        QCOMPARE(names, (QStringList{QStringLiteral("Ana Assinante"), QStringLiteral("Sem Não repúdio"),
                                     QStringLiteral("Bruno Destinatário"), QStringLiteral("Futura")}));
        QVERIFY(ran.out.contains(QStringLiteral("\tFutura\texpira em 30/06/2095\n")));
        // A word where a number belongs is wrong usage, code 2, and must not be read as zero days.
        ran = Cli({QStringLiteral("expiring"), QStringLiteral("--days"), QStringLiteral("muitos")});
        QCOMPARE(ran.code, 2);
    }

    // --cert as people name a certificate: a part of the name in any case,
    // or the CPF or CNPJ of its ICP-Brasil fields, with or without their
    // punctuation; one that names several, or none, is refused.
    void signerByNameOrIcpBrasilNumber_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("signer");  // empty: refused
        QTest::addColumn<QString>("refusal");
        QTest::newRow("part of the name") << "bruno" << "Bruno Destinatário" << "";
        // The punctuation is left out before comparing, so this row and the next one find the same
        // certificate: 390.533.447-05 and 39053344705 are the same digits.
        QTest::newRow("CPF with punctuation") << "390.533.447-05" << "Ana Luíza Conceição" << "";
        QTest::newRow("CPF, digits") << "39053344705" << "Ana Luíza Conceição" << "";
        QTest::newRow("CNPJ") << "12.345.678/0001-90" << "Café São João Ltda" << "";
        // Two names in "My" begin with "Ana", the one from init and the one with the CPF, so the
        // tool lists both and picks neither.
        QTest::newRow("several")
            << "ana" << ""
            << "\"ana\" serve a 2 certificados do repositório \"My\"; escolha um pela posição ou pela impressão "
               "digital:";
        // No name contains it and it holds no digits, so every way of choosing has been tried when
        // the message is written.
        QTest::newRow("none") << "Zé" << ""
                              << "Nenhum certificado do repositório \"My\" tem \"Zé\" no nome, no CPF ou no CNPJ, nem "
                                 "está nessa posição ou tem essa impressão digital.";
    }
    void signerByNameOrIcpBrasilNumber() {
        QFETCH(QString, given);
        QFETCH(QString, signer);
        QFETCH(QString, refusal);
        // The number is stored in an ICP-Brasil field of the subject alternative name and not in
        // the common name. Finding the certificate by its CPF or CNPJ therefore shows that the
        // field was read.
        const auto icpBrasil = [this](const QString& name, const testpki::OtherName& field) {
            testpki::CertificateProfile profile;
            profile.subject = {{QStringLiteral("CN"), name}};
            profile.issuer = &root_;
            profile.keyUsage = KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION;
            profile.sanOtherNames = {field};
            const Issued issued = testpki::Make(profile);
            AddToStore(QStringLiteral("My"), issued.certificateDer, issued.privateKeyDer);
        };
        icpBrasil(QStringLiteral("Ana Luíza Conceição"),
                  testpki::IcpBrasilField(QStringLiteral("2.16.76.1.3.1"),
                                          testpki::IcpBrasilPerson(QStringLiteral("15031985"), QStringLiteral("39053344705"),
                                                                   QString(), QStringLiteral("123456"),
                                                                   QStringLiteral("SSPSP"))));
        icpBrasil(QStringLiteral("Café São João Ltda"),
                  testpki::IcpBrasilField(QStringLiteral("2.16.76.1.3.3"), QByteArray("12345678000190")));
        WriteAll(Path(QStringLiteral("doc.txt")), "documento");
        const Ran ran = Cli({QStringLiteral("sign"), QStringLiteral("--cert"), given, QStringLiteral("doc.txt")});
        // A refused choice must write nothing: the test ends after checking the message, the code
        // and the missing signature.
        if (signer.isEmpty()) {
            QVERIFY2(ran.err.startsWith(kPrefix + refusal), qPrintable(ran.err));
            QCOMPARE(ran.code, 2);
            QVERIFY(!QFile::exists(Path(QStringLiteral("doc.txt.p7s"))));
            if (given == QLatin1String("ana")) {
                // Each candidate on a line of its own, as list shows it.
                QVERIFY(ran.err.contains(QStringLiteral("\n  1\t%1\tAna Assinante\n").arg(testpki::Thumbprint(ana_.certificateDer))));
                // The position and the thumbprint of this one are not compared; the tabs around
                // the name show that it stands in a list line of the same form.
                QVERIFY(ran.err.contains(QStringLiteral("\tAna Luíza Conceição\n")));
            }
            return;
        }
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);
        const QList<commands::SignerChain> chains = commands::VerifyDocumentSignatures(
            ReadAll(Path(QStringLiteral("doc.txt.p7s"))), true, ContentString::FromBytes("documento"));
        QCOMPARE(chains.size(), 1);
        // The signature itself tells who was chosen, which is more than the tool's own message
        // would show.
        QCOMPARE(chains[0].signer->GetInfo(CertInfo::SubjectSimpleName), signer);
    }

    // Without --cert, the one certificate that can sign is used; with
    // several, they are listed.
    void signerWithoutCert() {
        // The only certificate here that sign-code takes, so the command needs no --cert and names
        // the one it used in its answer.
        AddCodeSigner(QStringLiteral("Editora"));
        WriteAll(Path(QStringLiteral("programa.exe")), codefiles::WritePeImage(codefiles::PeBits::Pe32));
        Ran ran = Cli({QStringLiteral("sign-code"), QStringLiteral("programa.exe")});
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);
        QCOMPARE(ran.out, QStringLiteral("programa.exe: assinado por Editora (%1)\n")
                              .arg(storetest::ItemOf(QStringLiteral("My"), 4)->Thumbprint()));
        WriteAll(Path(QStringLiteral("doc.txt")), "documento");
        ran = Cli({QStringLiteral("sign"), QStringLiteral("doc.txt")});
        QCOMPARE(ran.code, 2);
        // Ana and Bruno are listed, with their positions in "My". The certificate without
        // non-repudiation and the code signer are left out, because neither can sign documents.
        QVERIFY2(ran.err.endsWith(QStringLiteral(" Podem assinar:\n  1\t%1\tAna Assinante\n  3\t%2\tBruno Destinatário\n")
                                      .arg(testpki::Thumbprint(ana_.certificateDer), testpki::Thumbprint(bruno_.certificateDer))),
                 qPrintable(ran.err));
    }

    // The tool's code signature carries the signer's chain but not the
    // root, so a peer that trusts the root alone builds it; --signer-only
    // carries the signer's certificate alone, as the window signs. With no
    // host configured, no description address goes in.
    void signCodeCarriesTheChain_data() {
        QTest::addColumn<bool>("signerOnly");
        QTest::newRow("with the chain") << false;
        QTest::newRow("--signer-only") << true;
    }
    void signCodeCarriesTheChain() {
        QFETCH(bool, signerOnly);
        // The whole point is whether the peer can build the chain, so without it the test is
        // skipped and not passed.
        if (QStandardPaths::findExecutable(QStringLiteral("osslsigncode")).isEmpty()) {
            QSKIP("osslsigncode is not installed");
        }
        const Issued intermediate = testpki::MakeIntermediate(QStringLiteral("AC Intermediária"), root_);
        AddToStore(QStringLiteral("CA"), intermediate.certificateDer);
        testpki::CertificateProfile profile;
        profile.subject = {{QStringLiteral("CN"), QStringLiteral("Editora")}};
        // Issued by the intermediate, unlike the certificate of AddCodeSigner, which comes from
        // the root and would need nothing else to be verified.
        profile.issuer = &intermediate;
        profile.key = testpki::KeyKind::Rsa2048;
        profile.keyUsage = KU_DIGITAL_SIGNATURE;
        profile.extendedKeyUsages = {QStringLiteral("1.3.6.1.5.5.7.3.3")};
        const Issued coder = testpki::Make(profile);
        AddToStore(QStringLiteral("My"), coder.certificateDer, coder.privateKeyDer);
        WriteAll(Path(QStringLiteral("programa.exe")), codefiles::WritePeImage(codefiles::PeBits::Pe32));
        QStringList arguments{QStringLiteral("sign-code"), QStringLiteral("--cert"), QStringLiteral("4")};
        if (signerOnly) {
            arguments << QStringLiteral("--signer-only");
        }
        const Ran ran = Cli(arguments << QStringLiteral("programa.exe"));
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);
        const QByteArray image = ReadAll(Path(QStringLiteral("programa.exe")));
        QVERIFY(!image.contains("descricao.pdf"));
        // The certificates lie in the file in plain DER, so searching the image for their bytes is
        // enough to tell which ones were carried.
        QCOMPARE(image.contains(intermediate.certificateDer), !signerOnly);
        QVERIFY(!image.contains(root_.certificateDer));
        const QString rootPem = WritePem(QStringLiteral("raiz.pem"), root_.certificatePem());
        QByteArray said;
        const int verified = Peer(QStringLiteral("osslsigncode"),
                                  {QStringLiteral("verify"), QStringLiteral("-CAfile"), rootPem, QStringLiteral("-in"),
                                   Path(QStringLiteral("programa.exe"))},
                                  &said);
        // With the chain the peer must accept the file. With the signer alone it must not, as it
        // was given the root and has no way to the intermediate.
        QVERIFY2((verified == 0) == !signerOnly, said.constData());
    }

    // ------------------------------------------------------- timestamps ---

    // Signatures with an RFC 3161 timestamp from the authority on the
    // loopback: by --tsa (in order: a closed server first is passed over)
    // or by --timestamp from the configured list; verify shows each
    // signer's timestamp in the user's time zone, and its authority.
    void signWithTimestamp_data() {
        QTest::addColumn<QStringList>("choice");
        QTest::addColumn<bool>("configure");
        QTest::newRow("--tsa") << QStringList{"--tsa", "TSA"} << false;
        // The server that is down comes first, so the signature can succeed only by going on to
        // the second one, and without a word on standard error.
        QTest::newRow("--tsa twice, the first one down") << QStringList{"--tsa", "CLOSEDTSA", "--tsa", "TSA"} << false;
        QTest::newRow("--timestamp: the configured list") << QStringList{"--timestamp"} << true;
    }
    void signWithTimestamp() {
        QFETCH(QStringList, choice);
        QFETCH(bool, configure);
        // The longer word has to be replaced first, because "TSA" is also the end of "CLOSEDTSA";
        // the other order would leave a broken address. The option --tsa is in small letters and
        // is not touched.
        choice.replaceInStrings(QStringLiteral("CLOSEDTSA"), closedTsa_->Url());
        choice.replaceInStrings(QStringLiteral("TSA"), tsa_->Url());
        if (configure) {
            // Written through the window's settings into the configuration folder that the tool
            // reads, with the closed server first, so --timestamp goes through its list in the
            // same way as repeated --tsa options.
            commands::WriteTimestampChoice({false, {closedTsa_->Url(), tsa_->Url()}});
        }
        // Fixes the zone for the child alone, so the local time in the output does not depend on
        // the machine that runs the test.
        const QMap<QString, QString> saoPaulo{{QStringLiteral("TZ"), QStringLiteral("America/Sao_Paulo")}};
        WriteAll(Path(QStringLiteral("contrato.pdf")), "Contrato de 2031");
        Ran ran = Cli(QStringList{"sign", "--cert", "1", "contrato.pdf"} + choice);
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.out, QStringLiteral("contrato.pdf: assinado em \"contrato.pdf.p7s\" (destacada, com carimbo do tempo)\n"));
        ran = Cli(QStringList{"cosign", "--cert", "3", "contrato.pdf.p7s"} + choice);
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);

        ran = Cli({QStringLiteral("verify"), QStringLiteral("contrato.pdf.p7s")}, {}, saoPaulo);
        QCOMPARE(ran.code, 0);
        // The server's time is 12:00 UTC, shown as 09:00 three hours behind. The line is expected
        // twice because the co-signature has a timestamp of its own.
        QCOMPARE(ran.out.count(QStringLiteral("    carimbo do tempo: 14/03/2031 09:00:00 (UTC-03:00), por Carimbadora Teste\n")), 2);
        ran = Cli({QStringLiteral("verify"), QStringLiteral("contrato.pdf.p7s"), QStringLiteral("--json")}, {}, saoPaulo);
        const QJsonObject timestamp = Json(ran).value(QStringLiteral("results")).toArray().at(0).toObject()
                                          .value(QStringLiteral("signers")).toArray().at(0).toObject()
                                          .value(QStringLiteral("timestamp")).toObject();
        // The JSON gives the instant in UTC for scripts and, beside it, the text shown to people.
        QCOMPARE(timestamp.value(QStringLiteral("time")).toString(), QStringLiteral("2031-03-14T12:00:00Z"));
        QCOMPARE(timestamp.value(QStringLiteral("localTime")).toString(), QStringLiteral("14/03/2031 09:00:00 (UTC-03:00)"));
        QCOMPARE(timestamp.value(QStringLiteral("trusted")).toBool(), true);
        QCOMPARE(timestamp.value(QStringLiteral("authority")).toObject().value(QStringLiteral("simpleName")).toString(),
                 QStringLiteral("Carimbadora Teste"));
    }

    void signCodeWithTimestamp() {
        AddCodeSigner(QStringLiteral("Editora"));
        WriteAll(Path(QStringLiteral("programa.exe")), codefiles::WritePeImage(codefiles::PeBits::Pe32));
        Ran ran = Cli({QStringLiteral("sign-code"), QStringLiteral("--cert"), QStringLiteral("4"), QStringLiteral("--tsa"),
                       tsa_->Url(), QStringLiteral("programa.exe")});
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);
        // In UTC this time, where the same instant is 12:00 and the offset is written +00:00.
        ran = Cli({QStringLiteral("verify-code"), QStringLiteral("programa.exe")}, {},
                  {{QStringLiteral("TZ"), QStringLiteral("UTC")}});
        QCOMPARE(ran.code, 0);
        QVERIFY2(ran.out.endsWith(QStringLiteral("\n  carimbo do tempo: 14/03/2031 12:00:00 (UTC+00:00), por Carimbadora Teste\n")),
                 qPrintable(ran.out));
    }

    // A token whose time lies outside its server certificate's validity
    // (2020 to 2045) vouches for nothing: signing refuses it and writes
    // nothing; verifying a signature whose timestamp is not trusted fails
    // the check.
    void timestampOutsideTheServersValidity_data() {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QDateTime>("time");
        const QDateTime before(QDate(1999, 6, 1), QTime(12, 0), Qt::UTC);
        const QDateTime after(QDate(2099, 6, 1), QTime(12, 0), Qt::UTC);
        const QStringList sign{"sign", "--cert", "1", "contrato.pdf"};
        QTest::newRow("sign, 1999") << sign << before;
        QTest::newRow("sign, 2099") << sign << after;
        QTest::newRow("cosign, 2099") << QStringList{"cosign", "--cert", "1", "assinado.p7s"} << after;
        QTest::newRow("sign-code, 1999") << QStringList{"sign-code", "--cert", "4", "programa.exe"} << before;
    }
    void timestampOutsideTheServersValidity() {
        QFETCH(QStringList, command);
        QFETCH(QDateTime, time);
        // Every row gets all the files, so the folder looks the same whichever command the row
        // runs.
        AddCodeSigner(QStringLiteral("Editora"));
        WriteAll(Path(QStringLiteral("programa.exe")), codefiles::WritePeImage(codefiles::PeBits::Pe32));
        WriteAll(Path(QStringLiteral("contrato.pdf")), "Contrato");
        QCOMPARE(Cli({QStringLiteral("sign"), QStringLiteral("--cert"), QStringLiteral("1"), QStringLiteral("--attached"),
                      QStringLiteral("--out"), QStringLiteral("assinado.p7s"), QStringLiteral("contrato.pdf")})
                     .code,
                 0);
        // Names and contents of everything in the folder. Comparing two of these finds a new file,
        // a missing one and a changed one, which matters for cosign and sign-code because they
        // write over their input.
        const auto folder = [this] {
            QMap<QString, QByteArray> files;
            for (const QString& name : QDir(work_->path()).entryList(QDir::Files)) {
                files.insert(name, ReadAll(Path(name)));
            }
            return files;
        };
        const QMap<QString, QByteArray> before = folder();
        // The server is shared by all tests, so its time is set back before the checks below; a
        // check that failed would return and leave the wrong time for the tests that follow.
        tsa_->SetTime(time);
        const Ran ran = Cli(command + QStringList{QStringLiteral("--tsa"), tsa_->Url()});
        tsa_->SetTime(testtsa::DefaultTime());
        QVERIFY2(ran.code == 3, qPrintable(ran.err));
        // The token is well formed and signed by a trusted authority, so the reason given must be
        // the validity period.
        QVERIFY2(ran.err.contains(QStringLiteral("o certificado do servidor não é confiável: período inválido")),
                 qPrintable(ran.err));
        QCOMPARE(folder(), before);
    }

    void untrustedTimestampFailsVerification() {
        // A server under a root that is trusted while it stamps, and no
        // longer when the signature is verified.
        testtsa::TestTsa foreignTsa(foreignRoot_);
        // The server's root is trusted while signing, as the tool would otherwise refuse the
        // timestamp and there would be no signature to verify.
        AddToStore(QStringLiteral("Root"), foreignRoot_.certificateDer);
        WriteAll(Path(QStringLiteral("contrato.pdf")), "Contrato");
        Ran ran = Cli({QStringLiteral("sign"), QStringLiteral("--cert"), QStringLiteral("1"), QStringLiteral("--attached"),
                       QStringLiteral("--tsa"), foreignTsa.Url(), QStringLiteral("contrato.pdf")});
        QVERIFY2(ran.code == 0, qPrintable(ran.err));
        storetest::OpenStore(QStringLiteral("Root"))->Remove(CertificateFromBytes(foreignRoot_.certificateDer));
        ran = Cli({QStringLiteral("verify"), QStringLiteral("contrato.pdf.p7s"), QStringLiteral("--out"),
                   QStringLiteral("conteudo.pdf")});
        QVERIFY2(ran.code == 1, qPrintable(ran.err));
        // The signer's own chain is still good, so only the timestamp can be what makes the check
        // fail, and the content is held back for that reason alone.
        QVERIFY2(ran.out.contains(QStringLiteral("cadeia confiável")), qPrintable(ran.out));
        QVERIFY2(ran.out.contains(QStringLiteral("carimbo não confiável")), qPrintable(ran.out));
        QVERIFY2(ran.err.contains(QStringLiteral("O carimbo do tempo de \"Ana")), qPrintable(ran.err));
        QVERIFY(!QFile::exists(Path(QStringLiteral("conteudo.pdf"))));
    }

    // ------------------------------------------------ hash and encryption ---

    // Published digests of "abc" (RFC 1319, 1320, 1321; FIPS 180-2), in
    // the lines sha256sum writes.
    void hash_data() {
        QTest::addColumn<QString>("algorithm");
        QTest::addColumn<QString>("digest");
        QTest::newRow("sha1") << "sha1" << "a9993e364706816aba3e25717850c26c9cd0d89d";
        QTest::newRow("sha256") << "sha256" << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
        QTest::newRow("sha384") << "sha384"
                                << "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7";
        // The algorithm's name in capitals, which must be taken like the small-letter names of the
        // other rows.
        QTest::newRow("sha512") << "SHA512"
                                << "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
                                   "454d4423643ce80e2a9ac94fa54ca49f";
        QTest::newRow("md5") << "md5" << "900150983cd24fb0d6963f7d28e17f72";
        QTest::newRow("md4") << "md4" << "a448017aaf21d8525fc10ae87aa6729d";
        // MD2 has to work as well, although the other digests are the ones most systems still
        // offer.
        QTest::newRow("md2") << "md2" << "da853b0d3f88d99b30283a69e6ded6bb";
    }
    void hash() {
        QFETCH(QString, algorithm);
        QFETCH(QString, digest);
        WriteAll(Path(QStringLiteral("abc.txt")), "abc");
        const Ran ran = Cli({QStringLiteral("hash"), QStringLiteral("--algorithm"), algorithm, QStringLiteral("abc.txt")});
        QCOMPARE(ran.code, 0);
        // Two spaces between digest and name, the form in which sha256sum marks a file read as
        // text and which it needs to read the line back.
        QCOMPARE(ran.out, digest + QStringLiteral("  abc.txt\n"));
    }

    // The default is SHA-256, and sha256sum reads the lines back.
    void hashLinesCheckWithSha256sum() {
        WriteAll(Path(QStringLiteral("um.bin")), QByteArray(100000, '\x01'));
        // Three bytes given with their length, as the first one is zero. Together with the line
        // end they would give another digest if the file were read as text.
        WriteAll(Path(QStringLiteral("dois.bin")), QByteArray("\0\r\n", 3));
        const Ran ran = Cli({QStringLiteral("hash"), QStringLiteral("um.bin"), QStringLiteral("dois.bin")});
        QCOMPARE(ran.code, 0);
        WriteAll(Path(QStringLiteral("SHA256SUMS")), ran.out.toUtf8());
        QByteArray said;
        // Runs in the work folder because the lines name the files without a path.
        QCOMPARE(Peer(QStringLiteral("sha256sum"), {QStringLiteral("-c"), QStringLiteral("SHA256SUMS")}, &said, work_->path()), 0);
        QCOMPARE(said, QByteArray("um.bin: OK\ndois.bin: OK\n"));
    }

    // Encrypted with a password from a variable, opened by openssl, and
    // by the tool with the password from a descriptor.
    void encryptDecrypt() {
        // The length counts bytes: the word takes ten in UTF-8, as the accented letter takes two,
        // and the zero and 0xfe make twelve.
        const QByteArray content("relatório\0\xfe", 12);
        WriteAll(Path(QStringLiteral("relatorio.ods")), content);
        Ran ran = Cli({QStringLiteral("encrypt"), QStringLiteral("relatorio.ods"), QStringLiteral("--password-env"),
                       QStringLiteral("SENHA_TESTE")},
                      {}, {{QStringLiteral("SENHA_TESTE"), QStringLiteral("correta")}});
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);
        const QByteArray text = ReadAll(Path(QStringLiteral("relatorio.ods.cripto")));
        // The tool writes Base64 unless told otherwise, so the text is decoded before openssl is
        // asked to read it as DER.
        WriteAll(Path(QStringLiteral("cripto.der")), QByteArray::fromBase64(text));
        // -pwri_password gives the password of a recipient that is a password and not a
        // certificate, so the message has to be standard CMS for this to work.
        QCOMPARE(Peer(QStringLiteral("openssl"), {QStringLiteral("cms"), QStringLiteral("-decrypt"), QStringLiteral("-inform"),
                                                  QStringLiteral("DER"), QStringLiteral("-in"), Path(QStringLiteral("cripto.der")),
                                                  QStringLiteral("-pwri_password"), QStringLiteral("correta"), QStringLiteral("-out"),
                                                  Path(QStringLiteral("pelo-openssl"))}),
                 0);
        QCOMPARE(ReadAll(Path(QStringLiteral("pelo-openssl"))), content);

        // The output takes the name without ".cripto" and goes to a folder the tool makes, where
        // the original file cannot get in its way.
        ran = Cli({QStringLiteral("decrypt"), QStringLiteral("relatorio.ods.cripto"), QStringLiteral("--out-dir"),
                   QStringLiteral("aberto"), QStringLiteral("--password-fd"), QStringLiteral("3")},
                  PasswordFile("correta\n"));
        QCOMPARE(ran.code, 0);
        QCOMPARE(ReadAll(Path(QStringLiteral("aberto/relatorio.ods"))), content);
    }

    // An envelope for the certificate of "AddressBook" opens with openssl
    // and the recipient's key, and with the tool from "My".
    void envelopeAndOpen() {
        const QByteArray content("só para o Bruno");
        WriteAll(Path(QStringLiteral("carta.txt")), content);
        // For envelope, --cert counts in "AddressBook", where position 1 is Bruno. In "My" it
        // would be Ana, and the key given to openssl below would not open the message.
        Ran ran = Cli({QStringLiteral("envelope"), QStringLiteral("--cert"), QStringLiteral("1"), QStringLiteral("carta.txt"),
                       QStringLiteral("--out"), QStringLiteral("carta.env")});
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);
        WriteAll(Path(QStringLiteral("carta.der")), QByteArray::fromBase64(ReadAll(Path(QStringLiteral("carta.env")))));
        QCOMPARE(Peer(QStringLiteral("openssl"), {QStringLiteral("cms"), QStringLiteral("-decrypt"), QStringLiteral("-inform"),
                                                  QStringLiteral("DER"), QStringLiteral("-in"), Path(QStringLiteral("carta.der")),
                                                  QStringLiteral("-inkey"), WritePem(QStringLiteral("k.pem"), bruno_.privateKeyPem()),
                                                  QStringLiteral("-out"), Path(QStringLiteral("pelo-openssl"))}),
                 0);
        QCOMPARE(ReadAll(Path(QStringLiteral("pelo-openssl"))), content);

        // The tool names the opened file after the message, so carta.env becomes carta.txt.p7m to
        // give carta.txt. The original is removed first because an existing output would be
        // refused.
        QFile::rename(Path(QStringLiteral("carta.env")), Path(QStringLiteral("carta.txt.p7m")));
        QFile::remove(Path(QStringLiteral("carta.txt")));
        ran = Cli({QStringLiteral("open-envelope"), QStringLiteral("carta.txt.p7m")});
        QCOMPARE(ran.code, 0);
        QCOMPARE(ReadAll(Path(QStringLiteral("carta.txt"))), content);
    }

    // --format pem and der write what the peers read as written: openssl
    // cms, GNU base64 the text between PEM's armour lines, NSS's cmsutil
    // (where installed) the DER envelope. The tool
    // reads each form back, told by its content.
    void messageFormsPeersRead_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("form");
        // Two commands by two forms make four rows, each named after the command line it stands
        // for.
        for (const char* command : {"encrypt", "envelope"}) {
            for (const char* form : {"pem", "der"}) {
                QTest::addRow("%s --format %s", command, form) << command << form;
            }
        }
    }
    void messageFormsPeersRead() {
        QFETCH(QString, command);
        QFETCH(QString, form);
        const bool envelope = command == QLatin1String("envelope");
        const QByteArray content("relatório para o Bruno\0\xfe", 26);
        WriteAll(Path(QStringLiteral("carta.txt")), content);
        const QMap<QString, QString> password{{QStringLiteral("SENHA_TESTE"), QStringLiteral("correta")}};
        const QStringList secret{QStringLiteral("--password-env"), QStringLiteral("SENHA_TESTE")};
        // An envelope needs a recipient and an encrypted file a password. The rest of the call is
        // the same, so both are built in one expression.
        Ran ran = Cli(QStringList{command} + (envelope ? QStringList{QStringLiteral("--cert"), QStringLiteral("1")} : secret) +
                          QStringList{QStringLiteral("--format"), form, QStringLiteral("carta.txt"), QStringLiteral("--out"),
                                      QStringLiteral("carta.msg")},
                      {}, password);
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);
        const QByteArray written = ReadAll(Path(QStringLiteral("carta.msg")));
        if (form == QLatin1String("pem")) {
            QVERIFY2(written.startsWith("-----BEGIN PKCS7-----\n") && written.endsWith("\n-----END PKCS7-----\n"),
                     written.left(80).constData());
            // No CR anywhere, since a strict reader may stumble over CR LF inside PEM.
            QVERIFY(!written.contains('\r'));
            // With the armour lines taken off, what remains must be Base64 that GNU base64 decodes
            // without being told to ignore anything.
            QByteArray body = written;
            body.replace("-----BEGIN PKCS7-----\n", "").replace("-----END PKCS7-----\n", "");
            WriteAll(Path(QStringLiteral("corpo.b64")), body);
            QByteArray decoded;
            QCOMPARE(Peer(QStringLiteral("base64"), {QStringLiteral("-d"), Path(QStringLiteral("corpo.b64"))}, &decoded), 0);
            // 0x30 is the tag of a DER SEQUENCE, with which a CMS message begins; finding it shows
            // that the decoded bytes are the message itself.
            QCOMPARE(static_cast<unsigned char>(decoded.front()), 0x30);
        } else {
            QCOMPARE(static_cast<unsigned char>(written.front()), 0x30);
        }
        // The row's form in capitals is the name openssl uses for -inform, so the file is read in
        // the form it was asked for and not in whichever fits.
        QStringList peer{QStringLiteral("cms"), QStringLiteral("-decrypt"), QStringLiteral("-inform"), form.toUpper(),
                         QStringLiteral("-in"), Path(QStringLiteral("carta.msg")), QStringLiteral("-out"),
                         Path(QStringLiteral("pelo-openssl"))};
        peer += envelope ? QStringList{QStringLiteral("-inkey"), WritePem(QStringLiteral("k.pem"), bruno_.privateKeyPem())}
                         : QStringList{QStringLiteral("-pwri_password"), QStringLiteral("correta")};
        QCOMPARE(Peer(QStringLiteral("openssl"), peer), 0);
        QCOMPARE(ReadAll(Path(QStringLiteral("pelo-openssl"))), content);
        // NSS's cmsutil reads DER, with Bruno's key in its database.
        if (envelope && form == QLatin1String("der") && !QStandardPaths::findExecutable(QStringLiteral("cmsutil")).isEmpty()) {
            const QString database = QStringLiteral("sql:") + Path(QStringLiteral("nss"));
            QVERIFY(QDir().mkpath(Path(QStringLiteral("nss"))));
            QCOMPARE(Peer(QStringLiteral("certutil"), {QStringLiteral("-N"), QStringLiteral("-d"), database,
                                                       QStringLiteral("--empty-password")}),
                     0);
            // NSS takes a private key from a PKCS #12 file, so Bruno's certificate and key are
            // packed first. The key's file k.pem was written above for openssl, and the password x
            // only has to match the one given to pk12util.
            QCOMPARE(Peer(QStringLiteral("openssl"),
                          {QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-in"),
                           WritePem(QStringLiteral("c.pem"), bruno_.certificatePem()), QStringLiteral("-inkey"),
                           Path(QStringLiteral("k.pem")), QStringLiteral("-out"), Path(QStringLiteral("bruno.p12")),
                           QStringLiteral("-passout"), QStringLiteral("pass:x")}),
                     0);
            QCOMPARE(Peer(QStringLiteral("pk12util"), {QStringLiteral("-i"), Path(QStringLiteral("bruno.p12")), QStringLiteral("-d"),
                                                       database, QStringLiteral("-W"), QStringLiteral("x")}),
                     0);
            QByteArray opened;
            QCOMPARE(Peer(QStringLiteral("cmsutil"), {QStringLiteral("-D"), QStringLiteral("-i"), Path(QStringLiteral("carta.msg")),
                                                      QStringLiteral("-d"), database},
                          &opened),
                     0);
            QCOMPARE(opened, content);
        }

        // The output goes to a name of its own, and no form is given: the tool has to find out
        // from the content whether the message is PEM or DER.
        ran = Cli(QStringList{envelope ? QStringLiteral("open-envelope") : QStringLiteral("decrypt"), QStringLiteral("carta.msg"),
                              QStringLiteral("--out"), QStringLiteral("aberto")} +
                      (envelope ? QStringList{} : secret),
                  {}, password);
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);
        QCOMPARE(ReadAll(Path(QStringLiteral("aberto"))), content);
    }

    // What openssl cms -encrypt writes opens: PEM (its "CMS" armour), DER
    // streamed with indefinite lengths, and AES-GCM, which makes an
    // AuthEnvelopedData.
    void peerEnvelopesOpen_data() {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("PEM") << QStringList{"-outform", "PEM"};
        QTest::newRow("DER, streamed") << QStringList{"-outform", "DER", "-stream"};
        QTest::newRow("AES-256-GCM, DER") << QStringList{"-aes-256-gcm", "-outform", "DER"};
        QTest::newRow("AES-128-GCM, PEM") << QStringList{"-aes-128-gcm", "-outform", "PEM"};
    }
    void peerEnvelopesOpen() {
        QFETCH(QStringList, options);
        const QByteArray content("só para o Bruno\r\n\0\xff", 21);
        WriteAll(Path(QStringLiteral("carta.txt")), content);
        // The recipient's certificate stands last, after the row's options, as openssl takes it
        // from the end of the line. WritePem creates its file while the list is being built.
        QCOMPARE(Peer(QStringLiteral("openssl"), QStringList{QStringLiteral("cms"), QStringLiteral("-encrypt"), QStringLiteral("-binary"),
                                                             QStringLiteral("-in"), Path(QStringLiteral("carta.txt")),
                                                             QStringLiteral("-out"), Path(QStringLiteral("carta.p7m"))} +
                                                     options + QStringList{WritePem(QStringLiteral("c.pem"), bruno_.certificatePem())}),
                 0);
        const Ran ran = Cli({QStringLiteral("open-envelope"), QStringLiteral("carta.p7m"), QStringLiteral("--out"),
                             QStringLiteral("aberto")});
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);
        // The content holds CR LF, a zero and 0xff, so joining the pieces of a streamed message
        // must not change a byte.
        QCOMPARE(ReadAll(Path(QStringLiteral("aberto"))), content);
    }

    // A name whose bytes are no UTF-8 (an old archive's cp1252 name) is
    // the file it names for every command; the lines give its bytes as they
    // are, so sha256sum checks the digest's line.
    void namesThatAreNoUtf8() {
        const QByteArray bytes = QFile::encodeName(work_->path()) + "/\xff\xfe inv.txt";
        const QByteArray certificate = QFile::encodeName(work_->path()) + "/\xe7\xe3o.cer";
        // QTemporaryDir, which lists by QString, cannot remove these.
        const auto removeByBytes = qScopeGuard([&] {
            for (const QByteArray& made : {bytes, bytes + ".p7s", bytes + ".cripto", certificate}) {
                ::unlink(made.constData());
            }
        });
        // Turns the bytes into a QString from which the same bytes can be had again; the next line
        // checks that on the full path before the name is used anywhere.
        const QString name = FileNameFromBytes("\xff\xfe inv.txt");
        QCOMPARE(FileNameBytes(Path(name)), bytes);
        const QByteArray content("fatura de 1998\n");
        {
            // Opened by its bytes through the C library, so that the file's name owes nothing to
            // the conversion being tested.
            std::FILE* file = std::fopen(bytes.constData(), "wb");
            QVERIFY(file != nullptr);
            std::fwrite(content.constData(), 1, static_cast<size_t>(content.size()), file);
            std::fclose(file);
        }
        Ran ran = Cli({QStringLiteral("hash"), name});
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);
        // Compared as bytes, because decoding the output as UTF-8 would replace 0xff and 0xfe and
        // hide whether they had been written.
        QVERIFY2(ran.outBytes.endsWith("  \xff\xfe inv.txt\n"), ran.outBytes.constData());
        // The raw output goes into the list as it came, so sha256sum finds the file only if the
        // name in the line is right to the byte.
        WriteAll(Path(QStringLiteral("SHA256SUMS")), ran.outBytes);
        QCOMPARE(Peer(QStringLiteral("sha256sum"), {QStringLiteral("-c"), QStringLiteral("SHA256SUMS")}, nullptr, work_->path()), 0);

        ran = Cli({QStringLiteral("sign"), QStringLiteral("--cert"), QStringLiteral("1"), name});
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);
        QVERIFY(ran.outBytes.contains("\xff\xfe inv.txt.p7s"));
        // The tool looks for the document by taking ".p7s" off the name, so that step must keep
        // the bytes as well.
        ran = Cli({QStringLiteral("verify"), name + QStringLiteral(".p7s")});
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);

        const QMap<QString, QString> password{{QStringLiteral("SENHA_TESTE"), QStringLiteral("correta")}};
        ran = Cli({QStringLiteral("encrypt"), QStringLiteral("--password-env"), QStringLiteral("SENHA_TESTE"), name}, {}, password);
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);
        ran = Cli({QStringLiteral("decrypt"), QStringLiteral("--password-env"), QStringLiteral("SENHA_TESTE"),
                   name + QStringLiteral(".cripto"), QStringLiteral("--out"), QStringLiteral("aberto")},
                  {}, password);
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);
        QCOMPARE(ReadAll(Path(QStringLiteral("aberto"))), content);

        // A certificate imported from such a name.
        {
            std::FILE* file = std::fopen(certificate.constData(), "wb");
            QVERIFY(file != nullptr);
            std::fwrite(foreignRoot_.certificateDer.constData(), 1, static_cast<size_t>(foreignRoot_.certificateDer.size()), file);
            std::fclose(file);
        }
        // Starts with bytes that would open a longer UTF-8 character but are not followed by the
        // right ones, another way for a name to be invalid.
        ran = Cli({QStringLiteral("import"), QStringLiteral("CA"), FileNameFromBytes("\xe7\xe3o.cer")});
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);
    }

    // AES-GCM is decrypted as it is read, its tag checked at the end: a
    // changed byte of the ciphertext, or of the tag, fails it, and what was
    // decrypted before is not kept.
    void changedGcmEnvelopeWritesNothing_data() {
        QTest::addColumn<qsizetype>("fromEnd");  // the byte changed, counted from the message's end
        // The message ends with the tag of 16 bytes, and the text is 300000 bytes long, so a byte
        // 100000 from the end is well inside the ciphertext and one 3 from the end is in the tag.
        QTest::newRow("ciphertext") << qsizetype{100000};
        QTest::newRow("tag") << qsizetype{3};
    }
    void changedGcmEnvelopeWritesNothing() {
        QFETCH(qsizetype, fromEnd);
        WriteAll(Path(QStringLiteral("carta.txt")), QByteArray(300000, 'x'));
        QCOMPARE(Peer(QStringLiteral("openssl"), {QStringLiteral("cms"), QStringLiteral("-encrypt"), QStringLiteral("-binary"),
                                                  QStringLiteral("-aes-256-gcm"), QStringLiteral("-in"), Path(QStringLiteral("carta.txt")),
                                                  QStringLiteral("-outform"), QStringLiteral("DER"), QStringLiteral("-out"),
                                                  Path(QStringLiteral("carta.p7m")),
                                                  WritePem(QStringLiteral("c.pem"), bruno_.certificatePem())}),
                 0);
        QByteArray message = ReadAll(Path(QStringLiteral("carta.p7m")));
        // The tag takes 16 bytes and its OCTET STRING header two, the type 0x04 and the length, so
        // the type is 18 bytes from the end. This makes sure that the offsets of the rows mean
        // what they say.
        QCOMPARE(static_cast<unsigned char>(message.at(message.size() - 18)), 0x04);  // the tag's OCTET STRING
        // Turns over one bit, the smallest change there is. The structure of the message stays
        // good, so only the authentication can notice it.
        message[message.size() - fromEnd] = static_cast<char>(message.at(message.size() - fromEnd) ^ 0x01);
        WriteAll(Path(QStringLiteral("carta.p7m")), message);
        const Ran ran = Cli({QStringLiteral("open-envelope"), QStringLiteral("carta.p7m"), QStringLiteral("--out"),
                             QStringLiteral("aberto")});
        QCOMPARE(ran.code, 3);
        QCOMPARE(ran.err, kPrefix + QStringLiteral("carta.p7m: A mensagem criptografada está danificada ou incompleta.\n"));
        // Much of the text had been decrypted by the time the tag was checked, and still no output
        // under this name may be left.
        QVERIFY(!QFile::exists(Path(QStringLiteral("aberto"))));
    }

    // ---------------------------------------------------------- failures ---

    // A file larger than the memory the tool may have, for a command that
    // still reads its file whole (a script, decoded as text): the command
    // ends with a Portuguese message and the status of input that could not
    // be read, writes nothing, and a batch goes on to the next file (no
    // abort, no core). The file is sparse: it takes no room on the disk.
    void outOfMemory_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("notWritten");
        QTest::newRow("verify-code of a script") << QStringList{"verify-code", "grande.vbs"} << "";
    }
    // Documents are read in chunks: a file past the memory the tool may
    // have is hashed, as sha256sum hashes it.
    void hashOfAFileLargerThanMemory() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer reserves more address space than the limit leaves");
#endif
        // 2 GiB in KiB, the unit of ulimit -v. It bounds the address space, so mapping the file
        // whole would fail like reading it whole.
        constexpr qint64 kLimitKiB = 2 * 1024 * 1024;
        QFile large(Path(QStringLiteral("grande.img")));
        QVERIFY(large.open(QIODevice::WriteOnly));
        // 3 × 2097152 × 512 is 3 GiB, half as much again as the tool may have. The file is sparse
        // and takes hardly any room on the disk.
        QVERIFY(large.resize(3 * kLimitKiB * 512));
        large.close();
        const Ran ran = Cli({QStringLiteral("hash"), QStringLiteral("grande.img")}, {}, {}, kLimitKiB);
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);
        QProcess sum;
        sum.setWorkingDirectory(work_->path());
        sum.start(QStringLiteral("sha256sum"), {QStringLiteral("grande.img")});
        QVERIFY(sum.waitForFinished(120000));
        // sha256sum runs without the limit and gives the line to compare with, name included.
        QCOMPARE(ran.out, QString::fromLatin1(sum.readAllStandardOutput()));
    }

    void outOfMemory() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer reserves more address space than the limit leaves");
#endif
        QFETCH(QStringList, arguments);
        QFETCH(QString, notWritten);
        constexpr qint64 kLimitKiB = 2 * 1024 * 1024;
        QFile large(Path(QStringLiteral("grande.vbs")));
        QVERIFY(large.open(QIODevice::WriteOnly));
        // 4 × 2097152 × 1024 is 8 GiB, four times the limit, so no way of holding the whole script
        // can succeed.
        QVERIFY(large.resize(4 * kLimitKiB * 1024));
        large.close();
        WriteAll(Path(QStringLiteral("doc.txt")), "documento");

        const Ran ran = Cli(arguments, {}, {{QStringLiteral("SENHA"), QStringLiteral("x")}}, kLimitKiB);
        QCOMPARE(ran.code, 3);
        QCOMPARE(ran.err, kPrefix + QStringLiteral("grande.vbs: Não há memória suficiente para concluir a operação.\n"));
        if (arguments.contains(QStringLiteral("doc.txt"))) {
            QCOMPARE(ran.out, QString::fromLatin1(QCryptographicHash::hash("documento", QCryptographicHash::Sha256).toHex()) +
                                  QStringLiteral("  doc.txt\n"));
        }
        if (!notWritten.isEmpty()) {
            QVERIFY2(!QFileInfo::exists(Path(notWritten)), qPrintable(notWritten));
        }
        // Hidden files are listed as well: the folder must hold the two files made above and no
        // leftover of the command that failed.
        QCOMPARE(QDir(work_->path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("doc.txt"), QStringLiteral("grande.vbs")}));
    }

    // Each must end with its exit code, as README and the man page give
    // them, and its exact message (the last line of standard error; of
    // standard output for a row that succeeds); why is in the row's name.
    // Files a failing call would write must not appear.
    void failures_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("notWritten");
        // The columns are the arguments, the exit code, the last line without the tool's prefix,
        // and a file that must come out of the call as it went in.
        QTest::newRow("unknown command") << QStringList{"assinar"} << 2
                                         << "Comando desconhecido: assinar (veja chancela-cli --help)." << "";
        QTest::newRow("store that does not exist")
            << QStringList{"list", "Trust"} << 2
            << "O repositório \"Trust\" não existe: use My (Pessoal), AddressBook (Outras Pessoas), CA ou Root." << "";
        // The password is refused before anything is opened: x.cripto does not exist, and the
        // message is about the option and not about the file.
        QTest::newRow("password on the command line is refused")
            << QStringList{"decrypt", "x.cripto", "--password=segredo"} << 2
            << "A senha não é aceita na linha de comando (--password): use --password-fd N ou --password-env NOME, ou "
               "digite-a quando for pedida."
            << "x";
        QTest::newRow("option the command does not take") << QStringList{"list", "My", "--attached"} << 2
                                                           << "O comando list não aceita a opção --attached." << "";
        QTest::newRow("missing operand") << QStringList{"show", "My"} << 2
                                         << "Argumentos errados para show. Uso: chancela-cli show REPOSITÓRIO CERTIFICADO "
                                            "(veja chancela-cli show --help)."
                                         << "";
        QTest::newRow("position past the end") << QStringList{"show", "My", "9"} << 2
                                               << "Não há certificado na posição 9 do repositório \"My\" (posições de 1 a 3)." << "";
        // "CA" has nothing in it here, so there is no range of positions to give and the message
        // is another one.
        QTest::newRow("position in an empty store") << QStringList{"show", "CA", "1"} << 2
                                                    << "O repositório \"CA\" está vazio: não há certificado na posição 1." << "";
        QTest::newRow("neither position nor thumbprint")
            << QStringList{"show", "My", "Ana"} << 2
            << "\"Ana\" não é uma posição (1, 2, ...) nem uma impressão digital SHA-1 (40 algarismos hexadecimais)." << "";
        // The thumbprint is typed with colons and small letters and comes back in the message
        // without them and in capitals, the form in which it was looked up.
        QTest::newRow("thumbprint in no certificate")
            << QStringList{"show", "My", "00:11:22:33:44:55:66:77:88:99:aa:bb:cc:dd:ee:ff:00:11:22:33"} << 2
            << "Nenhum certificado do repositório \"My\" tem a impressão digital 00112233445566778899AABBCCDDEEFF00112233."
            << "";
        // THUMB2 is replaced in the test by the thumbprint of position 2. The message has no file
        // name in front, as it comes before the first file.
        QTest::newRow("signer without non-repudiation, refused before any file")
            << QStringList{"sign", "--cert", "2", "doc.txt"} << 2
            << "O certificado Sem Não repúdio (THUMB2) não permite não repúdio. Escolha outro certificado."
            << "doc.txt.p7s";
        QTest::newRow("sign-code without --cert, no certificate signs code") << QStringList{"sign-code", "doc.txt"} << 2
                                             << "Escolha o certificado de \"My\" com --cert N (a posição de `list My`) ou "
                                                "--cert IMPRESSÃO-DIGITAL."
                                             << "doc.txt.p7s";
        // Naming the same file twice still makes two inputs, and a single output name cannot serve
        // both.
        QTest::newRow("--out with two inputs")
            << QStringList{"sign", "--cert", "1", "doc.txt", "doc.txt", "--out", "um.p7s"} << 2
            << "--out dá o nome de um só arquivo de saída; para 2 arquivos use --out-dir PASTA." << "um.p7s";
        QTest::newRow("an existing output is not replaced without --force")
            << QStringList{"sign", "--cert", "1", "doc.txt", "--out", "existe.p7s"} << 2
            << "doc.txt: O arquivo \"existe.p7s\" já existe: use --force para substituí-lo." << "";
        // Following the link would find nothing there and create nada.p7s. The link itself has to
        // count as the file that exists, so this name is the one checked for.
        QTest::newRow("a link at the output is an existing file, also one that points nowhere")
            << QStringList{"sign", "--cert", "1", "doc.txt", "--out", "quebrado.p7s"} << 2
            << "doc.txt: O arquivo \"quebrado.p7s\" já existe: use --force para substituí-lo." << "nada.p7s";
        QTest::newRow("export-store onto a link that points nowhere")
            << QStringList{"export-store", "Root", "quebrado.p7b"} << 2
            << "O arquivo \"quebrado.p7b\" já existe: use --force para substituí-lo." << "nada.p7b";
        // --force allows replacing an output but not the input, so the refusal must come even with
        // it.
        QTest::newRow("output over the input itself")
            << QStringList{"sign", "--cert", "1", "doc.txt", "--out", "doc.txt", "--force"} << 2
            << "doc.txt: A saída \"doc.txt\" seria gravada sobre a própria entrada: escolha outro nome." << "";
        // An encrypted file or an envelope over its input would leave only
        // what the password or the recipient opens.
        QTest::newRow("encrypted file over the input itself")
            << QStringList{"encrypt", "doc.txt", "--out", "doc.txt", "--force", "--password-env", "SENHA"} << 2
            << "doc.txt: A saída \"doc.txt\" seria gravada sobre a própria entrada: escolha outro nome." << "doc.txt";
        QTest::newRow("envelope over the input itself")
            << QStringList{"envelope", "--cert", "1", "doc.txt", "--out", "doc.txt", "--force"} << 2
            << "doc.txt: A saída \"doc.txt\" seria gravada sobre a própria entrada: escolha outro nome." << "doc.txt";
        // The same file under another name (as letter case gives on a file
        // system that ignores it, or a second mount): the same refusal.
        QTest::newRow("envelope over the input under another name")
            << QStringList{"envelope", "--cert", "1", "doc.txt", "--out", "mesmo-doc.txt", "--force"} << 2
            << "doc.txt: A saída \"mesmo-doc.txt\" seria gravada sobre a própria entrada: escolha outro nome."
            << "mesmo-doc.txt";
        QTest::newRow("hash of a folder") << QStringList{"hash", "pasta"} << 3
                                          << "pasta: Não foi possível abrir o arquivo \"pasta\": é uma pasta, não um arquivo." << "";
        // A pipe would hold the command until a writer came, a device would
        // be read without end. (The second certificate may sign code.)
        QTest::newRow("sign-code of a pipe") << QStringList{"sign-code", "--cert", "2", "fila.exe"} << 3
                                             << "fila.exe: Não foi possível abrir o arquivo \"fila.exe\": não é um arquivo comum."
                                             << "";
        QTest::newRow("sign-code of a link to /dev/zero")
            << QStringList{"sign-code", "--cert", "2", "zeros.vbs"} << 3
            << "zeros.vbs: Não foi possível abrir o arquivo \"zeros.vbs\": não é um arquivo comum." << "";
        QTest::newRow("verify-code of a pipe") << QStringList{"verify-code", "fila.exe"} << 3
                                               << "fila.exe: Não foi possível abrir o arquivo \"fila.exe\": não é um arquivo comum."
                                               << "";
        QTest::newRow("verify-code of a link to /dev/zero")
            << QStringList{"verify-code", "zeros.vbs"} << 3
            << "zeros.vbs: Não foi possível abrir o arquivo \"zeros.vbs\": não é um arquivo comum." << "";
        // No code at all is a file the command cannot take, not a signature
        // that failed.
        QTest::newRow("verify-code of a file that is no code")
            << QStringList{"verify-code", "doc.txt"} << 3
            << "doc.txt: O arquivo \"doc.txt\" não é de um tipo que se possa assinar (EXE, DLL, OCX, VBS, CAB ou CAT)."
            << "";
        QTest::newRow("unknown hash algorithm")
            << QStringList{"hash", "--algorithm", "sha3", "doc.txt"} << 2
            << "--algorithm espera sha1|sha256|sha384|sha512|md5|md4|md2, não \"sha3\"." << "";
        // The wrong pair is found before the output folder is made or a password is used, and the
        // message has no file name in front.
        QTest::newRow("cipher pair that does not exist is wrong usage, refused before any file")
            << QStringList{"encrypt", "doc.txt", "--algorithm", "aes", "--key-length", "40", "--password-env", "SENHA",
                           "--out-dir", "cifrados"}
            << 2 << "O algoritmo AES não aceita chave de 40 bits." << "cifrados/doc.txt.cripto";
        QTest::newRow("DES with a 256-bit key is wrong usage")
            << QStringList{"encrypt", "doc.txt", "--algorithm", "des", "--key-length", "256", "--password-env", "SENHA"}
            << 2 << "O algoritmo DES não aceita chave de 256 bits." << "doc.txt.cripto";
        QTest::newRow("DES with a 256-bit key for an envelope too")
            << QStringList{"envelope", "--cert", "1", "doc.txt", "--algorithm", "des", "--key-length", "256"} << 2
            << "O algoritmo DES não aceita chave de 256 bits." << "doc.txt.p7m";
        QTest::newRow("a form the tool does not write")
            << QStringList{"envelope", "--cert", "1", "doc.txt", "--format", "smime"} << 2
            << "--format espera base64, pem ou der, não \"smime\"." << "doc.txt.p7m";
        // Standard input is closed in any case, but this option has to give its own message, one
        // that tells a script how to pass the password.
        QTest::newRow("--no-input and no password given")
            << QStringList{"encrypt", "doc.txt", "--no-input"} << 3
            << "É preciso uma senha, mas --no-input não deixa pedi-la: use --password-fd N ou --password-env NOME."
            << "doc.txt.cripto";
        // Unlike the failed check of a signature, a wrong password has code 3: the input could not
        // be opened, and nothing was judged.
        QTest::newRow("wrong password: nothing written")
            << QStringList{"decrypt", "doc.txt.cripto", "--password-env", "OUTRA", "--out-dir", "aberto"} << 3
            << "doc.txt.cripto: A senha está incorreta." << "aberto/doc.txt";
        // Code 1 and not 3: the file can be read, and the answer to the question whether it is
        // signed is no.
        QTest::newRow("not a signed message is a failed check")
            << QStringList{"verify", "doc.txt"} << 1 << "doc.txt: Os dados não são uma mensagem assinada." << "";
        QTest::newRow("detached signature without its document is a file that cannot be read")
            << QStringList{"verify", "sozinha.p7s"} << 3
            << "sozinha.p7s: A assinatura é destacada e o documento dela não foi encontrado: dê-o com --document ARQUIVO."
            << "";
        QTest::newRow("co-signing a detached signature without its document")
            << QStringList{"cosign", "--cert", "1", "sozinha.p7s"} << 3
            << "sozinha.p7s: A assinatura é destacada e o documento dela não foi encontrado: dê-o com --document ARQUIVO."
            << "sozinha.p7s";
        // The name in front is the message being verified, while the one inside the text is the
        // document that could not be opened.
        QTest::newRow("--document that does not exist")
            << QStringList{"verify", "sozinha.p7s", "--document", "nada.txt"} << 3
            << "sozinha.p7s: Não foi possível abrir o arquivo \"nada.txt\": o arquivo ou a pasta não existe." << "";
        // Succeeds, so the message is looked for on standard output and standard error has to be
        // empty.
        QTest::newRow("--version") << QStringList{"--version"} << 0 << "chancela-cli " CHANCELA_VERSION << "";
        QTest::newRow("--version with a command") << QStringList{"sign", "--version"} << 0
                                                  << "chancela-cli " CHANCELA_VERSION << "";
        QTest::newRow("unknown option") << QStringList{"--versao"} << 2 << "Opção desconhecida antes do comando: --versao."
                                        << "";
        // Addressed to a certificate whose key is in no store. The message lists the stores
        // searched by the captions the window uses.
        QTest::newRow("envelope nobody here can open")
            << QStringList{"open-envelope", "alheio.p7m"} << 3
            << "alheio.p7m: Este envelope não é dirigido a nenhum dos seus certificados com chave privada "
               "(procurados em Pessoal, Outras Pessoas, Autoridades de Certificação Intermediárias e Autoridades "
               "de Certificação Raiz Confiáveis)."
            << "alheio";
        // CLOSEDTSA is replaced by the server's address in the arguments and in the message, which
        // names the server that failed and the reason.
        QTest::newRow("no good time-stamp server: nothing written")
            << QStringList{"sign", "--cert", "1", "doc.txt", "--tsa", "CLOSEDTSA"} << 3
            << "doc.txt: Nenhum servidor de carimbo do tempo deu um carimbo válido; nada foi gravado. CLOSEDTSA: "
               "conexão recusada."
            << "doc.txt.p7s";
        // A choice that cannot be carried out for want of configuration is wrong usage, and is
        // found before the file is looked at: doc.txt is no program, yet that is not what the
        // message says.
        QTest::newRow("--timestamp with no server configured")
            << QStringList{"sign-code", "--cert", "1", "doc.txt", "--timestamp"} << 2
            << "--timestamp: nenhum servidor de carimbo do tempo está configurado (carimboDoTempo/servidores em "
               "chancela.conf); indique um com --tsa URL."
            << "";
        QTest::newRow("--tsa and --timestamp together")
            << QStringList{"cosign", "--cert", "1", "doc.txt.p7s", "--tsa", "CLOSEDTSA", "--timestamp"} << 2
            << "Use --tsa URL ou --timestamp, não os dois." << "";
        QTest::newRow("import of something that is no certificate")
            << QStringList{"import", "CA", "doc.txt"} << 3
            << "doc.txt: O arquivo \"doc.txt\" não é um certificado, um pacote PKCS #7, um arquivo PFX nem um "
               "repositório serializado."
            << "";
    }
    void failures() {
        // Every row gets the same set of files, needed or not, so that a row is described by its
        // arguments alone.
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QString, notWritten);
        // The files the rows name.
        WriteAll(Path(QStringLiteral("doc.txt")), "documento");
        // A hard link, so both names lead to one inode while the paths have nothing in common.
        QCOMPARE(::link(QFile::encodeName(Path(QStringLiteral("doc.txt"))).constData(),
                        QFile::encodeName(Path(QStringLiteral("mesmo-doc.txt"))).constData()),
                 0);
        WriteAll(Path(QStringLiteral("existe.p7s")), "antigo");
        QDir(work_->path()).mkdir(QStringLiteral("pasta"));
        // Opening a pipe for reading waits until someone writes, so a tool that did not look first
        // would hang until Cli gives up.
        QCOMPARE(::mkfifo(QFile::encodeName(Path(QStringLiteral("fila.exe"))).constData(), 0600), 0);
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), Path(QStringLiteral("zeros.vbs"))));
        Link(QStringLiteral("nada.p7s"), QStringLiteral("quebrado.p7s"));
        Link(QStringLiteral("nada.p7b"), QStringLiteral("quebrado.p7b"));
        const auto ana = storetest::ItemOf(QStringLiteral("My"), 1);
        // Signed over "x" and detached, with no file "sozinha" in the folder, so looking for the
        // document by name has to fail.
        WriteAll(Path(QStringLiteral("sozinha.p7s")),
                 commands::SignDocument(ContentString::FromBytes("x"), commands::PrepararSignatario(ana, QStringLiteral("x"), QDateTime::currentDateTime()), true));
        const auto encrypted = CoEncryptedData::Create();
        encrypted->SetContent(ContentString::FromBytes("documento"));
        encrypted->Algorithm()->SetName(EncryptionAlgorithm::Aes);
        encrypted->SetSecret(QStringLiteral("certa"), SecretType::Password);
        WriteAll(Path(QStringLiteral("doc.txt.cripto")), encrypted->Encrypt(Encoding::Base64).Bytes());
        // The foreign root's certificate serves as a recipient at position 2 of "AddressBook",
        // after Bruno. Its key was never added to a store, so nobody here can open the envelope.
        AddToStore(QStringLiteral("AddressBook"), foreignRoot_.certificateDer);
        const auto envelope = CoEnvelopedData::Create();
        envelope->SetContent(ContentString::FromBytes("alheio"));
        envelope->Recipients()->Add(storetest::ItemOf(QStringLiteral("AddressBook"), 2));
        WriteAll(Path(QStringLiteral("alheio.p7m")), envelope->Encrypt(Encoding::Base64).Bytes());
        // Thumbprints and ports are known only at run time, so the rows carry placeholders, which
        // are filled in the message and in the arguments alike.
        message.replace(QStringLiteral("THUMB2"), storetest::ItemOf(QStringLiteral("My"), 2)->Thumbprint());
        message.replace(QStringLiteral("CLOSEDTSA"), closedTsa_->Url());
        arguments.replaceInStrings(QStringLiteral("CLOSEDTSA"), closedTsa_->Url());

        // Read before the call, so a file that must not be created and a file that must not be
        // changed are checked by the same comparison.
        const QString before = notWritten.isEmpty() ? QString() : QString::fromLatin1(ReadAll(Path(notWritten)));
        const Ran ran = Cli(arguments, {}, {{QStringLiteral("SENHA"), QStringLiteral("x")}, {QStringLiteral("OUTRA"), QStringLiteral("errada")}});
        // With --json the failure's machine name stands beside its message:
        // the whole call's, or the file's in "results".
        static const QMap<QString, QString> kErrorCodes{
            {QStringLiteral("unknown command"), QStringLiteral("wrongUsage")},
            {QStringLiteral("DES with a 256-bit key for an envelope too"), QStringLiteral("unsupportedChoice")},
            {QStringLiteral("wrong password: nothing written"), QStringLiteral("wrongPassword")},
            {QStringLiteral("not a signed message is a failed check"), QStringLiteral("notSigned")},
            {QStringLiteral("detached signature without its document is a file that cannot be read"),
             QStringLiteral("input")},
        };
        // Looked up by the row's name: a row that is renamed has to be renamed in the map too, or
        // its JSON check is silently left out.
        if (const QString tag = QString::fromLatin1(QTest::currentDataTag()); kErrorCodes.contains(tag)) {
            // The failing command runs a second time with --json. That is possible because the
            // first run must not have changed anything.
            const Ran json = Cli(arguments + QStringList{QStringLiteral("--json")}, {},
                                 {{QStringLiteral("SENHA"), QStringLiteral("x")}, {QStringLiteral("OUTRA"), QStringLiteral("errada")}});
            QCOMPARE(json.code, code);
            const QJsonObject document = Json(json);
            // A failure of the whole call is the document itself, and one of a file is in its
            // entry of "results". The rows in the map cover both kinds.
            const QJsonObject failed = document.contains(QStringLiteral("results"))
                                           ? document.value(QStringLiteral("results")).toArray().at(0).toObject()
                                           : document;
            QCOMPARE(failed.value(QStringLiteral("errorCode")).toString(), kErrorCodes.value(tag));
            // Compared with the end of the line only, as the text version has the prefix and
            // perhaps a file name in front of the same message.
            QVERIFY(json.err.section(QLatin1Char('\n'), -2, -2).endsWith(failed.value(QStringLiteral("error")).toString()));
        }
        if (code == 0) {
            QCOMPARE(ran.err, QString());
            QCOMPARE(ran.out.section(QLatin1Char('\n'), -2, -2), message);
        } else {
            QCOMPARE(ran.err.section(QLatin1Char('\n'), -2, -2), kPrefix + message);
        }
        QCOMPARE(ran.code, code);
        if (!notWritten.isEmpty()) {
            QCOMPARE(QString::fromLatin1(ReadAll(Path(notWritten))), before);
        }
    }

    // With --force a symbolic link at the output is itself replaced by the
    // new file: what it points to is never written, so a PFX or a
    // decrypted file cannot land elsewhere through it.
    void forceReplacesALinkNotWhatItPointsTo_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("sign") << QStringList{"sign", "--cert", "1", "doc.txt", "--out", "saida", "--force"};
        QTest::newRow("export of a PFX") << QStringList{"export", "My", "1", "saida", "--force", "--password-env", "SENHA"};
        QTest::newRow("decrypt") << QStringList{"decrypt", "doc.txt.cripto", "--out", "saida", "--force",
                                                "--password-env", "CERTA"};
        QTest::newRow("export-store") << QStringList{"export-store", "Root", "saida", "--force"};
    }
    void forceReplacesALinkNotWhatItPointsTo() {
        QFETCH(QStringList, arguments);
        WriteAll(Path(QStringLiteral("doc.txt")), "documento");
        WriteEncryptedFiles();
        WriteAll(Path(QStringLiteral("alvo")), "o alvo");
        // The link points to "alvo" by a relative name, and the output given to each command is
        // the link.
        Link(QStringLiteral("alvo"), QStringLiteral("saida"));
        const Ran ran = Cli(arguments, {}, {{QStringLiteral("SENHA"), QStringLiteral("x")},
                                            {QStringLiteral("CERTA"), QStringLiteral("certa")}});
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);
        QVERIFY(!QFileInfo(Path(QStringLiteral("saida"))).isSymLink());
        // The new file must have other content than the target, and the line after it makes sure
        // that the target kept its own; together they show that the link was replaced.
        QVERIFY(ReadAll(Path(QStringLiteral("saida"))) != "o alvo");
        QCOMPARE(ReadAll(Path(QStringLiteral("alvo"))), QByteArray("o alvo"));
    }

    // What is recovered from an encrypted file or an envelope is the
    // user's alone (0600, as a PFX is), whatever the umask, also when
    // --force replaces a file that others could read.
    void recoveredPlaintextIsTheUsersAlone_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("umask");
        QTest::addColumn<bool>("oldFile");
        const QStringList decrypt{"decrypt", "doc.txt.cripto", "--password-env", "CERTA"};
        const QStringList open{"open-envelope", "carta.txt.p7m"};
        QTest::newRow("decrypt, umask 022") << decrypt << 022 << false;
        // Here the umask is strict and the old file is open to others. If the old permissions were
        // taken over, the result would be 0644 and the umask would not prevent it.
        QTest::newRow("decrypt --force over a 0644 file, umask 077") << decrypt + QStringList{"--force"} << 077 << true;
        QTest::newRow("open-envelope, umask 022") << open << 022 << false;
        QTest::newRow("open-envelope --force over a 0644 file, umask 022") << open + QStringList{"--force"} << 022 << true;
    }
    void recoveredPlaintextIsTheUsersAlone() {
        QFETCH(QStringList, arguments);
        QFETCH(int, umask);
        QFETCH(bool, oldFile);
        WriteEncryptedFiles();
        // Keeps the first two parts between dots, so doc.txt.cripto gives doc.txt and
        // carta.txt.p7m gives carta.txt, the names the tool chooses by itself.
        const QString output = Path(arguments.at(1).section(QLatin1Char('.'), 0, 1));
        if (oldFile) {
            WriteAll(output, "antigo");
            QVERIFY(QFile::setPermissions(output, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                      QFile::ReadOther));
        }
        // A child inherits the umask of its parent, so it is set here just for the run and put
        // back before any check can return.
        const mode_t saved = ::umask(static_cast<mode_t>(umask));
        const Ran ran = Cli(arguments, {}, {{QStringLiteral("CERTA"), QStringLiteral("certa")}});
        ::umask(saved);
        QCOMPARE(ran.err, QString());
        QCOMPARE(ran.code, 0);
        QCOMPARE(ReadAll(output), QByteArray("documento"));
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(output).constData(), &status), 0);
        // The mask 07777 keeps the permission bits and the three special ones and drops the file
        // type, so 0600 must be the whole of it.
        QCOMPARE(status.st_mode & 07777, 0600U);
    }

    // --help of every command: Portuguese usage on standard output, and the
    // bash completion offers exactly the options the help lists.
    void helpOfEachCommand_data() {
        QTest::addColumn<QString>("command");
        // A new command of the tool has to be added here by hand, or its help and its completion
        // are not compared.
        for (const char* name : {"list", "show", "import", "export", "remove", "export-store", "sign", "cosign", "verify",
                                 "sign-code", "verify-code", "hash", "encrypt", "decrypt", "envelope", "open-envelope"}) {
            QTest::newRow(name) << QString::fromLatin1(name);
        }
    }
    void helpOfEachCommand() {
        QFETCH(QString, command);
        const Ran ran = Cli({command, QStringLiteral("--help")});
        QCOMPARE(ran.code, 0);
        QVERIFY2(ran.out.startsWith(QStringLiteral("Uso: chancela-cli %1 ").arg(command)), qPrintable(ran.out));
        QCOMPARE(ran.err, QString());

        const QRegularExpression option(QStringLiteral("^  (--[a-z0-9-]+)"), QRegularExpression::MultilineOption);
        // Takes the part after the heading "Opções:" up to the first empty line, so options
        // mentioned in the text or in examples are not counted.
        const QString options = ran.out.section(QStringLiteral("\nOpções:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
        QStringList listed;
        for (auto match = option.globalMatch(options); match.hasNext();) {
            listed << match.next().captured(1);
        }
        const QString completion = QString::fromUtf8(ReadAll(QStringLiteral(CHANCELA_CLI_COMPLETION)));
        // Looks for the line of this command in the completion script, of the form sign)
        // options="...". Only white space may come before the name, so sign does not match the
        // line of cosign.
        const QRegularExpression offered(QStringLiteral("^\\s+%1\\) options=\"([^\"]*)\"")
                                             .arg(QRegularExpression::escape(command)),
                                         QRegularExpression::MultilineOption);
        // A command without such a line gives an empty text and so an empty list, which differs
        // from the help and fails the test.
        const QString completed = offered.match(completion).captured(1);
        QStringList completedOptions = completed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Both lists are sorted, as the order of the options may differ between the help and the
        // completion; what must agree is the set, with no option missing on either side.
        listed.sort();
        completedOptions.sort();
        QCOMPARE(completedOptions, listed);
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
