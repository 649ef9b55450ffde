// Starting the program with a file, as a file manager's "open with" does:
// what each file is opened as (from its content, the name breaking one tie),
// a certificate file shows its own certificate, a file that cannot be read
// or is of no known kind gets an error box naming it and the window stays,
// and no file leaves the window as it always starts.

#include "OpenedFile.h"
#include "ScriptedDialogs.h"
#include "TestFiles.h"
#include "TestStores.h"
#include "Unit1.h"

#include "CertificateFile.h"
#include "FileNames.h"
#include "ServiceEnvironment.h"
#include "StoreAdmin.h"
#include "TestPki.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>

#include <cstdio>
#include <memory>

#include <unistd.h>

using namespace certservice;

Q_DECLARE_METATYPE(certservice::FileContentKind)

using testpki::Thumbprint;

namespace {

const QString kFolder = QStringLiteral("(pasta)");

QString Path(const QString& name) { return storetest::ScratchFolder() + QLatin1Char('/') + name; }

QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = Path(name);
    testfiles::WriteAll(path, bytes);
    return path;
}

// The bytes openssl writes to standard output for these arguments.
QByteArray OpenSsl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qFatal("openssl %s failed: %s", qPrintable(arguments.join(QLatin1Char(' '))),
               process.readAllStandardError().constData());
    }
    return process.readAllStandardOutput();
}

// Base64 in 64-character lines, as the store's exports and other programs
// write it.
QByteArray Base64Lines(const QByteArray& bytes) {
    const QByteArray text = bytes.toBase64();
    QByteArray lines;
    for (qsizetype at = 0; at < text.size(); at += 64) {
        lines += text.mid(at, 64) + "\r\n";
    }
    return lines;
}

// One certificate of each kind of file the program opens, made once: the
// certificate and its key by the test PKI, the PKCS #7 and PKCS #12 files
// by openssl, as other programs would hand them over.
struct Fixtures {
    testpki::Issued root;
    testpki::Issued ana;
    QHash<QString, QByteArray> bytes;

    Fixtures() {
        root = testpki::MakeRoot(QStringLiteral("Raiz Teste"), testpki::KeyKind::Rsa2048);
        ana = testpki::MakeSigner(QStringLiteral("Ana"), root, testpki::KeyKind::Rsa2048);
        const QString certificatePem = Write(QStringLiteral("ana-cert.pem"), ana.certificatePem().toLatin1());
        const QString keyPem = Write(QStringLiteral("ana-key.pem"), ana.privateKeyPem().toLatin1());
        const QString document = Write(QStringLiteral("contrato.txt"), QByteArrayLiteral("Contrato de teste\n"));

        bytes[QStringLiteral("certificate DER")] = ana.certificateDer;
        bytes[QStringLiteral("certificate PEM")] = ana.certificatePem().toLatin1();
        // A key block first: the certificate is the first CERTIFICATE block.
        bytes[QStringLiteral("key and certificate PEM")] =
            ana.privateKeyPem().toLatin1() + ana.certificatePem().toLatin1();
        // Two more forms Load reads a certificate in: the window must open
        // them as the certificate too, not as a file of no known kind.
        bytes[QStringLiteral("certificate Base64")] = Base64Lines(ana.certificateDer);
        bytes[QStringLiteral("trusted certificate PEM")] =
            OpenSsl({"x509", "-in", certificatePem, "-trustout", "-addtrust", "serverAuth"});
        bytes[QStringLiteral("certificate with a byte after it")] = ana.certificateDer + QByteArray(1, '\0');
        bytes[QStringLiteral("signed message DER")] =
            OpenSsl({"cms", "-sign", "-binary", "-nodetach", "-in", document, "-signer", certificatePem,
                     "-inkey", keyPem, "-outform", "DER"});
        bytes[QStringLiteral("signed message detached")] =
            OpenSsl({"cms", "-sign", "-binary", "-in", document, "-signer", certificatePem, "-inkey", keyPem,
                     "-outform", "DER"});
        bytes[QStringLiteral("signed message Base64")] =
            bytes[QStringLiteral("signed message DER")].toBase64() + "\r\n";
        bytes[QStringLiteral("signed message PEM")] =
            OpenSsl({"cms", "-sign", "-binary", "-in", document, "-signer", certificatePem, "-inkey", keyPem,
                     "-outform", "PEM"});
        bytes[QStringLiteral("bundle DER")] =
            OpenSsl({"crl2pkcs7", "-nocrl", "-certfile", certificatePem, "-outform", "DER"});
        bytes[QStringLiteral("bundle PEM")] = OpenSsl({"crl2pkcs7", "-nocrl", "-certfile", certificatePem});
        bytes[QStringLiteral("PFX")] = OpenSsl({"pkcs12", "-export", "-in", certificatePem, "-inkey", keyPem,
                                                "-passout", "pass:segredo"});
        bytes[QStringLiteral("PFX Base64")] = Base64Lines(bytes[QStringLiteral("PFX")]);
        // BER, as NSS-based browsers export it (tests/certservice/storeio/fixtures).
        bytes[QStringLiteral("PFX from NSS")] =
            testfiles::ReadRequired(QStringLiteral(PFX_FIXTURES_DIR "/nss-export.p12"));
        bytes[QStringLiteral("envelope")] =
            OpenSsl({"cms", "-encrypt", "-binary", "-aes256", "-in", document, "-outform", "DER", certificatePem});
        // The window's own form: Base64 in lines ending in CR LF.
        bytes[QStringLiteral("envelope Base64")] = Base64Lines(bytes[QStringLiteral("envelope")]);
        bytes[QStringLiteral("envelope PEM")] =
            OpenSsl({"cms", "-encrypt", "-binary", "-aes256", "-in", document, "-outform", "PEM", certificatePem});
        bytes[QStringLiteral("envelope AES-GCM")] =
            OpenSsl({"cms", "-encrypt", "-binary", "-aes-256-gcm", "-in", document, "-outform", "DER", certificatePem});
        bytes[QStringLiteral("password-encrypted")] =
            OpenSsl({"cms", "-encrypt", "-binary", "-aes256", "-pwri_password", "segredo", "-in", document,
                     "-outform", "DER"});
        bytes[QStringLiteral("password-encrypted Base64")] = Base64Lines(bytes[QStringLiteral("password-encrypted")]);
        // Header, the certificate element (id 32, encoding 1, length) and
        // the end marker, all little-endian words.
        QByteArray serialized = QByteArray::fromHex("0000000043455254");
        serialized += QByteArray::fromHex("2000000001000000");
        const auto length = static_cast<quint32>(ana.certificateDer.size());
        for (int shift = 0; shift < 32; shift += 8) {
            serialized += static_cast<char>((length >> shift) & 0xFF);
        }
        serialized += ana.certificateDer + QByteArray(12, '\0');
        bytes[QStringLiteral("serialized store")] = serialized;
        bytes[QStringLiteral("serialized store Base64")] = Base64Lines(serialized);
        bytes[QStringLiteral("text")] = QByteArrayLiteral("Apenas um texto, nenhum certificado.\n");
        bytes[QStringLiteral("PEM of a key only")] = ana.privateKeyPem().toLatin1();
    }
};

}  // namespace

class OpenedFileTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Fixtures> fixtures_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<TForm1> form_;
    QStringList displayed_;  // thumbprints, in the order the dialog showed them

private slots:
    void initTestCase() {
        InitialiseOpenSsl();
        SetClock([] { return QDateTime(QDate(2030, 6, 1), QTime(12, 0), Qt::UTC); });
        SetConfirmHook([](const QString&) { return true; });
        SetDisplayHook([this](const std::shared_ptr<const ICertificate2>& certificate) {
            displayed_.append(certificate->Thumbprint());
        });
        fixtures_ = std::make_unique<Fixtures>();
    }

    void init() {
        storetest::UseFreshStores();
        displayed_.clear();
        dialogs_ = std::make_unique<ScriptedDialogs>();
        form_ = std::make_unique<TForm1>(*dialogs_);
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }

    void cleanup() {
        form_.reset();
        dialogs_.reset();
    }

    // The kind decides which of the window's commands opens the file.
    void kindOfFile_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<FileContentKind>("kind");

        const auto row = [](const char* tag, const char* fixture, const char* fileName, FileContentKind kind) {
            QTest::newRow(tag) << QString::fromLatin1(fixture) << QString::fromLatin1(fileName) << kind;
        };
        row("DER .cer", "certificate DER", "ana.cer", FileContentKind::Certificate);
        row("PEM .crt", "certificate PEM", "ana.crt", FileContentKind::Certificate);
        row("PEM, key block first", "key and certificate PEM", "ana.pem", FileContentKind::Certificate);
        row("plain Base64 .cer", "certificate Base64", "ana.cer", FileContentKind::Certificate);
        row("PEM TRUSTED CERTIFICATE", "trusted certificate PEM", "ana.pem", FileContentKind::Certificate);
        // The content wins over a name that says otherwise.
        row("certificate named .p7s", "certificate DER", "ana.p7s", FileContentKind::Certificate);
        row("certificate named .p12", "certificate PEM", "ana.p12", FileContentKind::Certificate);
        row("signed DER .p7s", "signed message DER", "contrato.p7s", FileContentKind::SignedMessage);
        row("signed Base64 .p7m", "signed message Base64", "contrato.p7m", FileContentKind::SignedMessage);
        row("signed PEM, no extension", "signed message PEM", "contrato", FileContentKind::SignedMessage);
        // The one tie: a signed message named as a bundle is opened for
        // its certificates, whatever the case of its extension.
        row("signed named .p7b", "signed message DER", "cadeia.p7b", FileContentKind::CertificateBundle);
        row("signed named .P7C", "signed message DER", "cadeia.P7C", FileContentKind::CertificateBundle);
        // Without signers there is nothing to verify, whatever its name.
        row("bundle DER .p7b", "bundle DER", "cadeia.p7b", FileContentKind::CertificateBundle);
        row("bundle PEM named .p7s", "bundle PEM", "cadeia.p7s", FileContentKind::CertificateBundle);
        row("PFX .pfx", "PFX", "ana.pfx", FileContentKind::Pfx);
        row("PFX named .cer", "PFX", "ana.cer", FileContentKind::Pfx);
        row("PFX in plain Base64", "PFX Base64", "ana.pfx", FileContentKind::Pfx);
        row("PFX from NSS: BER, indefinite lengths", "PFX from NSS", "bruna.p12", FileContentKind::Pfx);
        row("serialized store .sst", "serialized store", "loja.sst", FileContentKind::SerializedStore);
        row("serialized store in Base64, as the store exports it", "serialized store Base64", "loja.sst",
            FileContentKind::SerializedStore);
        // An envelope or an encrypted file, in any form and under any name.
        row("envelope named .p7m", "envelope", "carta.p7m", FileContentKind::Envelope);
        row("envelope in the window's Base64", "envelope Base64", "carta.p7m", FileContentKind::Envelope);
        row("envelope PEM, no extension", "envelope PEM", "carta", FileContentKind::Envelope);
        row("envelope AES-GCM", "envelope AES-GCM", "carta.p7m", FileContentKind::Envelope);
        row("password-encrypted .cripto", "password-encrypted Base64", "carta.cripto",
            FileContentKind::PasswordEncrypted);
        row("password-encrypted named .p7m", "password-encrypted", "carta.p7m", FileContentKind::PasswordEncrypted);
        // None of these is a file the window opens: a damaged certificate
        // must not pass for another kind, and a key alone is no certificate.
        row("certificate with a byte after it", "certificate with a byte after it", "ana.cer",
            FileContentKind::Unknown);
        row("text named .cer", "text", "ana.cer", FileContentKind::Unknown);
        row("key only .pem", "PEM of a key only", "chave.pem", FileContentKind::Unknown);
    }

    void kindOfFile() {
        QFETCH(QString, fixture);
        QFETCH(QString, fileName);
        QFETCH(FileContentKind, kind);
        QVERIFY2(fixtures_->bytes.contains(fixture), qPrintable(fixture));
        QCOMPARE(KindOfOpenedFile(fileName, fixtures_->bytes.value(fixture)), kind);
    }

    // The dialog shows the file's own certificate: the thumbprint of the
    // DER in the file, not of a re-encoding.
    void certificateFileShowsItsCertificate_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("DER .cer") << "certificate DER" << "ana.cer";
        QTest::newRow("PEM .crt") << "certificate PEM" << "ana.crt";
        QTest::newRow("PEM with a key block first") << "key and certificate PEM" << "ana.pem";
        QTest::newRow("plain Base64") << "certificate Base64" << "ana.cer";
        QTest::newRow("PEM TRUSTED CERTIFICATE") << "trusted certificate PEM" << "ana.pem";
    }

    void certificateFileShowsItsCertificate() {
        QFETCH(QString, fixture);
        QFETCH(QString, fileName);
        const QString path = Write(fileName, fixtures_->bytes.value(fixture));
        OpenFile(*form_, *dialogs_, path);
        QCOMPARE(displayed_, QStringList{Thumbprint(fixtures_->ana.certificateDer)});
        QVERIFY(form_->isVisible());
    }

    // Each failure names the file, in an error box; nothing is displayed
    // and the window stays.
    void fileThatCannotBeOpened_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("fixture");  // null: the file is not made; kFolder: a folder
        QTest::addColumn<QString>("message");  // %1: the file's path

        const QString unknownKind = QStringLiteral(
            "O arquivo \"%1\" não é de um tipo que o programa saiba abrir: certificado (.cer, .crt), "
            "mensagem assinada (.p7s, .p7m), PFX (.pfx, .p12) ou PKCS #7 (.p7b).");
        QTest::newRow("missing") << "inexistente.cer" << QString()
                                 << "Não foi possível abrir o arquivo \"%1\": o arquivo ou a pasta não existe.";
        QTest::newRow("empty") << "vazio.cer" << "" << "O arquivo \"%1\" está vazio.";
        QTest::newRow("text") << "ana.cer" << "text" << unknownKind;
        QTest::newRow("damaged certificate") << "danificado.crt" << "certificate with a byte after it"
                                             << unknownKind;
        QTest::newRow("folder") << "pasta.cer" << kFolder << "Não foi possível abrir o arquivo \"%1\": é uma pasta, não um arquivo.";
    }

    void fileThatCannotBeOpened() {
        QFETCH(QString, fileName);
        QFETCH(QString, fixture);
        QFETCH(QString, message);
        const QString path = Path(fileName);
        QFile::remove(path);
        if (fixture == kFolder) {
            QVERIFY(QDir().mkpath(path));
        } else if (!fixture.isNull()) {
            Write(fileName, fixtures_->bytes.value(fixture));
        }
        dialogs_->ExpectError(message.arg(path));
        OpenFile(*form_, *dialogs_, path);
        QVERIFY(dialogs_->VerifyAllUsed());
        QVERIFY(displayed_.isEmpty());
        QVERIFY(form_->isVisible());
    }

    // An envelope opens as "Abrir envelope" does once the file is chosen:
    // the content is saved where the user says, in every form it comes in.
    void envelopeIsOpened_data() {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("DER") << "envelope";
        QTest::newRow("the window's Base64") << "envelope Base64";
        QTest::newRow("PEM") << "envelope PEM";
        QTest::newRow("AES-GCM") << "envelope AES-GCM";
    }
    void envelopeIsOpened() {
        QFETCH(QString, fixture);
        AddToStore(QStringLiteral("My"), fixtures_->ana.certificateDer, fixtures_->ana.privateKeyDer);
        const QString path = Write(QStringLiteral("carta.p7m"), fixtures_->bytes.value(fixture));
        const QString output = Path(QStringLiteral("carta-aberta.txt"));
        QFile::remove(output);
        dialogs_->ExpectSaveFile(output);
        dialogs_->ExpectProgress(QStringLiteral("Abrindo o envelope \"carta.p7m\"…"));
        OpenFile(*form_, *dialogs_, path);
        QVERIFY(dialogs_->VerifyAllUsed());
        QCOMPARE(testfiles::ReadRequired(output), QByteArrayLiteral("Contrato de teste\n"));
    }

    // An encrypted file as "Descriptografar arquivo": where to save, then
    // the password.
    void encryptedFileAsksItsPassword() {
        const QString path = Write(QStringLiteral("carta.cripto"), fixtures_->bytes.value("password-encrypted Base64"));
        const QString output = Path(QStringLiteral("carta.txt"));
        QFile::remove(output);
        dialogs_->ExpectSaveFile(output);
        dialogs_->ExpectPrompt(QStringLiteral("Senha"), QStringLiteral("Senha:"), true, QStringLiteral("segredo"));
        dialogs_->ExpectProgress(QStringLiteral("Descriptografando \"carta.cripto\"…"));
        OpenFile(*form_, *dialogs_, path);
        QVERIFY(dialogs_->VerifyAllUsed());
        QCOMPARE(testfiles::ReadRequired(output), QByteArrayLiteral("Contrato de teste\n"));
    }

    // A signed message is verified as the verification command does, the
    // message already chosen; a good one says so, as nothing else would
    // answer the double click.
    void signedMessageIsVerified() {
        AddToStore(QStringLiteral("Root"), fixtures_->root.certificateDer);
        const QString path = Write(QStringLiteral("contrato.p7m"), fixtures_->bytes.value("signed message DER"));
        dialogs_->ExpectConfirm(QStringLiteral("Assinatura atachada ao documento?"), true);
        dialogs_->ExpectProgress(QStringLiteral("Verificando a assinatura de \"contrato.p7m\"…"));
        dialogs_->ExpectInformation(QStringLiteral("As assinaturas de \"contrato.p7m\" conferem e as cadeias dos "
                                                   "signatários são confiáveis."));
        OpenFile(*form_, *dialogs_, path);
        QVERIFY(dialogs_->VerifyAllUsed());
        QVERIFY(displayed_.isEmpty());
    }

    // Detached: the document is looked for beside the message, and offered
    // in the open dialog; a chain problem (here the root is in no store) is
    // reported as the command reports it, with no word of success.
    void detachedMessageOffersTheDocumentBesideIt() {
        const QString document = Path(QStringLiteral("contrato.txt"));
        const QString path = Write(QStringLiteral("contrato.txt.p7s"), fixtures_->bytes.value("signed message detached"));
        dialogs_->ExpectConfirm(QStringLiteral("Assinatura atachada ao documento?"), false);
        dialogs_->ExpectOpenFile(document);
        dialogs_->ExpectProgress(QStringLiteral("Verificando a assinatura de \"contrato.txt.p7s\"…"));
        dialogs_->ExpectError(QStringLiteral("Problemas com certificado.Cadeia parcial"));
        OpenFile(*form_, *dialogs_, path);
        QVERIFY(dialogs_->VerifyAllUsed());
        const auto& shown = dialogs_->AllShown();
        QCOMPARE(shown.at(1).kind, ScriptedDialogs::Kind::OpenFile);
        QCOMPARE(shown.at(1).initial, document);
        QCOMPARE(displayed_, QStringList{Thumbprint(fixtures_->ana.certificateDer)});
    }

    // A PFX, a bundle or a serialized store is imported into the store the
    // user picks (the personal one offered for a PFX), and that store's
    // list shows it; a PFX asks its password; a cancel imports nothing.
    void importableFileGoesToTheStoreChosen_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("offered");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<bool>("asksPassword");
        QTest::newRow("PFX into Pessoal") << "PFX" << "ana.pfx" << 0 << 0 << true;
        QTest::newRow("bundle into Outras Pessoas") << "bundle DER" << "cadeia.p7b" << 1 << 1 << false;
        QTest::newRow("serialized store into Intermediárias") << "serialized store" << "lista.sst" << 1 << 2 << false;
        QTest::newRow("PFX in plain Base64 into Pessoal") << "PFX Base64" << "ana.pfx" << 0 << 0 << true;
        QTest::newRow("serialized store in Base64 into Intermediárias")
            << "serialized store Base64" << "lista.sst" << 1 << 2 << false;
    }

    void importableFileGoesToTheStoreChosen() {
        QFETCH(QString, fixture);
        QFETCH(QString, fileName);
        QFETCH(int, offered);
        QFETCH(int, chosen);
        QFETCH(bool, asksPassword);
        const QString path = Write(fileName, fixtures_->bytes.value(fixture));
        dialogs_->ExpectChoice(QStringLiteral("Importar \"%1\" para o repositório:").arg(fileName), chosen);
        if (asksPassword) {
            dialogs_->ExpectPrompt(QStringLiteral("Senha"), QStringLiteral("Digite a senha do arquivo:"), true,
                                   QStringLiteral("segredo"));
        }
        OpenFile(*form_, *dialogs_, path);
        QVERIFY(dialogs_->VerifyAllUsed());
        QCOMPARE(dialogs_->AllShown().at(0).initialItem, offered);
        QCOMPARE(form_->cmbStores->currentIndex(), chosen);
        const QList<QListWidget*> lists{form_->lstPessoal, form_->lstOutras, form_->lstIntermediarias, form_->lstRaiz};
        QCOMPARE(lists.at(chosen)->count(), 1);
        QCOMPARE(lists.at(chosen)->item(0)->text(), QStringLiteral("Ana"));
        const QStringList stores{"My", "AddressBook", "CA", "Root"};
        QCOMPARE(storetest::ItemOf(stores.at(chosen), 1)->HasPrivateKey(), asksPassword);
    }

    void cancelledChoiceImportsNothing() {
        const QString path = Write(QStringLiteral("ana.pfx"), fixtures_->bytes.value("PFX"));
        dialogs_->ExpectChoice(QStringLiteral("Importar \"ana.pfx\" para o repositório:"), std::nullopt);
        OpenFile(*form_, *dialogs_, path);
        QVERIFY(dialogs_->VerifyAllUsed());
        QCOMPARE(storetest::Names(QStringLiteral("My")), QStringList());
        QCOMPARE(form_->cmbStores->currentIndex(), -1);
    }

    void argumentsNameTheFiles_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("program only") << QStringList{"chancela"} << QStringList{};
        QTest::newRow("one file") << QStringList{"chancela", "/tmp/a.cer"} << QStringList{"/tmp/a.cer"};
        QTest::newRow("two files") << QStringList{"chancela", "a.cer", "b.p7s"} << QStringList{"a.cer", "b.p7s"};
        // After "--" a name that looks like an option is a file too.
        QTest::newRow("separator") << QStringList{"chancela", "--", "-estranho.cer"}
                                   << QStringList{"-estranho.cer"};
        QTest::newRow("empty argument") << QStringList{"chancela", ""} << QStringList{};
    }

    void argumentsNameTheFiles() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, files);
        QCOMPARE(FilesToOpen(arguments), files);
    }

    // A name of bytes that are no UTF-8, as argv gives it (an old archive's
    // cp1252 name), is the file it names: the envelope opens.
    void nameThatIsNoUtf8Opens() {
        AddToStore(QStringLiteral("My"), fixtures_->ana.certificateDer, fixtures_->ana.privateKeyDer);
        const QByteArray bytes = QFile::encodeName(Path(QString())) + "\xe7\xe3o.p7m";
        const auto removeByBytes = qScopeGuard([&] { ::unlink(bytes.constData()); });
        {
            const QByteArray envelope = fixtures_->bytes.value("envelope");
            std::FILE* file = std::fopen(bytes.constData(), "wb");
            QVERIFY(file != nullptr);
            std::fwrite(envelope.constData(), 1, static_cast<size_t>(envelope.size()), file);
            std::fclose(file);
        }
        const char* argv[] = {"chancela", bytes.constData()};
        const QStringList files = FilesToOpen(ProgramArguments(2, argv));
        QCOMPARE(files.size(), 1);
        const QString output = Path(QStringLiteral("carta-aberta.txt"));
        QFile::remove(output);
        dialogs_->ExpectSaveFile(output);
        dialogs_->ExpectProgress(QStringLiteral("Abrindo o envelope \"%1\"…").arg(FileNameFromBytes("\xe7\xe3o.p7m")));
        OpenFile(*form_, *dialogs_, files.front());
        QVERIFY(dialogs_->VerifyAllUsed());
        QCOMPARE(testfiles::ReadRequired(output), QByteArrayLiteral("Contrato de teste\n"));
    }

    // Files given at start open once the event loop runs, in order, each
    // failure on its own: the file after a bad one still opens.
    void filesGivenAtStartOpenInTurn() {
        const QString missing = Path(QStringLiteral("inexistente.crt"));
        const QString certificate = Write(QStringLiteral("ana.cer"), fixtures_->bytes.value("certificate DER"));
        dialogs_->ExpectError(
            QStringLiteral("Não foi possível abrir o arquivo \"%1\": o arquivo ou a pasta não existe.").arg(missing));
        OpenFilesWhenShown(*form_, *dialogs_, FilesToOpen({"chancela", missing, certificate}));
        QVERIFY(displayed_.isEmpty());  // not before the loop runs
        QTRY_COMPARE(displayed_, QStringList{Thumbprint(fixtures_->ana.certificateDer)});
        QVERIFY(dialogs_->VerifyAllUsed());
    }

    // Started without a file, the window is as it always starts: no dialog,
    // no store picked, every list empty, "Outras Pessoas" in front.
    void noFileChangesNothing() {
        OpenFilesWhenShown(*form_, *dialogs_, FilesToOpen({"chancela"}));
        QTest::qWait(50);
        QVERIFY(dialogs_->AllShown().isEmpty());
        QVERIFY(displayed_.isEmpty());
        QCOMPARE(form_->cmbStores->currentIndex(), -1);
        QCOMPARE(form_->PageControl->currentIndex(), 1);
        for (const QListWidget* list : {form_->lstPessoal, form_->lstOutras, form_->lstIntermediarias, form_->lstRaiz}) {
            QCOMPARE(list->count(), 0);
        }
        QVERIFY(form_->isVisible());
    }
};

QTEST_MAIN(OpenedFileTest)
#include "tst_opened_file.moc"
