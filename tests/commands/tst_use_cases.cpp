// The use cases through the window's interaction, for what neither caller's
// own tests reach: the tool names its outputs and refuses one over its
// input before a use case runs, so the use cases' own refusal is seen
// here; and work cancelled in the progress dialog leaves the files as they
// were for the use cases the window's tests do not cancel.

#include "CoSignDocument.h"
#include "EncryptFile.h"
#include "LongWork.h"
#include "MakeEnvelope.h"
#include "ScriptedDialogs.h"
#include "ServiceErrors.h"
#include "SignCode.h"
#include "SignDocument.h"
#include "TestFiles.h"
#include "TestPki.h"
#include "TestStores.h"
#include "VerifyDocument.h"
#include "WindowInteraction.h"

#include "CertService.h"
#include "ContentString.h"
#include "DocumentSignatures.h"
#include "ServiceEnvironment.h"
#include "SignerPreparation.h"
#include "SigningChoice.h"
#include "StoreAdmin.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/x509v3.h>

#include <functional>
#include <memory>
#include <unistd.h>

using namespace certservice;
using testfiles::ReadAll;
using testfiles::WriteAll;

namespace {

// A use case run on the file at a name; the output is the other name.
using UseCaseRun = std::function<void(const QString& input, const QString& output, commands::Interaction&)>;

// The certificate is looked up at each call, so it comes from the stores that init() has just
// filled, where Ana is item 1 of "My". Calling this before init() has run would find no such item.
commands::SigningChoice AnaSigns() {
    return {storetest::ItemOf(QStringLiteral("My"), 1), false, QStringList()};
}

// Gives the use case the signature of UseCaseRun, so that a table row can hold it. The request
// form of commands::SignDocument is the one called here; AttachedMessage() uses the overload that
// takes the content and returns the message's bytes.
void Sign(const QString& input, const QString& output, commands::Interaction& interaction) {
    commands::SignDocument({input, output, true, AnaSigns()}, interaction);
}
// No password is passed: the use case asks for it through the interaction. A test that lets the
// work get that far must script the prompt first, as cancelledWorkWritesNothing() does.
void Encrypt(const QString& input, const QString& output, commands::Interaction& interaction) {
    commands::EncryptFile({input, output, EncryptionAlgorithm::Aes, KeyLength::Bits256}, interaction);
}
void Decrypt(const QString& input, const QString& output, commands::Interaction& interaction) {
    commands::DecryptFile({input, output}, interaction);
}
// The recipient is Ana's certificate, the same item that signs elsewhere. The call must stay
// qualified with its namespace, since this function has the same name as the use case.
void MakeEnvelope(const QString& input, const QString& output, commands::Interaction& interaction) {
    commands::MakeEnvelope(
        {input, output, storetest::ItemOf(QStringLiteral("My"), 1), EncryptionAlgorithm::Aes, KeyLength::Bits256},
        interaction);
}
void OpenEnvelope(const QString& input, const QString& output, commands::Interaction& interaction) {
    commands::OpenEnvelope({input, output}, interaction);
}
// Here the input is the signed message and the output is where its document goes. The callback
// answers that there is no separate document, which fits the attached messages given to it.
void VerifyWithContent(const QString& input, const QString& output, commands::Interaction& interaction) {
    commands::VerifyDocumentRequest request;
    request.message = input;
    request.contentOutput = output;
    request.detachedDocument = [] { return std::optional<QString>(); };
    commands::VerifyDocument(request, interaction);
}

}  // namespace

// Qt Test keeps table values as meta types, so addColumn and QFETCH need these two declarations.
// The macro specialises a Qt template and has to stand at global scope, outside the unnamed
// namespace above.
Q_DECLARE_METATYPE(UseCaseRun)
Q_DECLARE_METATYPE(std::optional<QString>)

class UseCasesTest : public QObject {
    Q_OBJECT

    testpki::Issued root_;
    // Replaced by init() for each table row, so the file listings compared in a test never include
    // what another row left.
    std::unique_ptr<QTemporaryDir> folder_;
    // The script of expected dialogs. Each WindowInteraction is built on this object and is a
    // local of its test function, so it is gone before cleanup() destroys the script.
    std::unique_ptr<ScriptedDialogs> dialogs_;

    QString Path(const QString& name) const { return folder_->filePath(name); }
    // Hidden and system entries are included so that a leftover temporary file shows up in a
    // comparison. Only names are listed, in name order; a file replaced under the same name has to
    // be caught by comparing its bytes as well.
    QStringList Files() const {
        return QDir(folder_->path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    // Ana's attached signature of the content, made without the use cases.
    QByteArray AttachedMessage(const QByteArray& content) const {
        // The last argument false keeps the content inside the message; the co-signing case below
        // passes true to get a detached one. The name given to the signer's preparation is
        // "contrato.pdf" whatever the content is.
        return commands::SignDocument(ContentString::FromBytes(content),
                                      commands::PrepararSignatario(storetest::ItemOf(QStringLiteral("My"), 1),
                                                                   QStringLiteral("contrato.pdf"),
                                                                   QDateTime::currentDateTime()),
                                      false);
    }

private slots:
    void initTestCase() {
        InitialiseOpenSsl();
        // One root serves the whole run, while the stores are renewed for each row; init()
        // therefore has to add it to "Root" again each time.
        root_ = testpki::MakeRoot(QStringLiteral("Raiz dos Casos de Uso"));
    }

    void init() {
        // The fresh stores come first, so that the root and Ana are added to them and not to those
        // of the row before. Ana is the first certificate put in "My", and the tests rely on her
        // being item 1 there.
        storetest::UseFreshStores();
        AddToStore(QStringLiteral("Root"), root_.certificateDer);
        const testpki::Issued ana = testpki::MakeSigner(QStringLiteral("Ana"), root_);
        AddToStore(QStringLiteral("My"), ana.certificateDer, ana.privateKeyDer);
        folder_ = std::make_unique<QTemporaryDir>(storetest::ScratchFolder() + QStringLiteral("/casos-XXXXXX"));
        QVERIFY(folder_->isValid());
        dialogs_ = std::make_unique<ScriptedDialogs>();
    }

    void cleanup() {
        // An expected dialog that never appeared fails the test here. QVERIFY then returns,
        // skipping the two resets; the assignments in the next init() free the old objects
        // instead.
        QVERIFY(dialogs_->VerifyAllUsed());
        dialogs_.reset();
        folder_.reset();
    }

    // Must fail: the output named is the input, by its own name or by a
    // second hard link to it. Nothing is read or asked, and the input stays
    // as it was.
    void refusesToWriteOverItsInput_data() {
        QTest::addColumn<UseCaseRun>("run");
        QTest::addColumn<bool>("hardLink");
        QTest::addColumn<QString>("refusal");
        // Each refusal keeps its %1, because the input's path is known only once init() has made
        // the folder for that row; the test fills it in.
        const struct {
            const char* name;
            UseCaseRun run;
            QString refusal;
        } rows[] = {
            {"sign", Sign,
             QStringLiteral("A assinatura não pode ser gravada sobre o próprio documento \"%1\": escolha outro arquivo "
                            "de saída.")},
            {"encrypt", Encrypt,
             QStringLiteral("O arquivo criptografado não pode ser gravado sobre o próprio arquivo \"%1\": escolha "
                            "outro arquivo de saída.")},
            {"decrypt", Decrypt,
             QStringLiteral("O arquivo descriptografado não pode ser gravado sobre a própria mensagem \"%1\": escolha "
                            "outro arquivo de saída.")},
            {"envelope", MakeEnvelope,
             QStringLiteral("O envelope não pode ser gravado sobre o próprio documento \"%1\": escolha outro arquivo "
                            "de saída.")},
            {"open envelope", OpenEnvelope,
             QStringLiteral("O conteúdo do envelope não pode ser gravado sobre o próprio envelope \"%1\": escolha "
                            "outro arquivo de saída.")},
            {"verify, the content", VerifyWithContent,
             QStringLiteral("O documento não pode ser gravado sobre a própria mensagem \"%1\": escolha outro arquivo "
                            "de saída.")},
        };
        for (const auto& row : rows) {
            // Six use cases by two ways of naming the same file give 12 rows.
            for (const bool hardLink : {false, true}) {
                QTest::addRow("%s, %s", row.name, hardLink ? "a hard link" : "the same name")
                    << row.run << hardLink << row.refusal;
            }
        }
    }
    void refusesToWriteOverItsInput() {
        QFETCH(UseCaseRun, run);
        QFETCH(bool, hardLink);
        QFETCH(QString, refusal);
        const QString input = Path(QStringLiteral("entrada"));
        // The same signed message is the input of all the use cases, including those that expect a
        // plain document or an encrypted file: the refusal has to come before its format matters.
        const QByteArray content = AttachedMessage("conteúdo");
        WriteAll(input, content);
        QString output = input;
        if (hardLink) {
            output = Path(QStringLiteral("outro-nome"));
            // Both names now lead to one file on disk, so comparing the two paths as text would
            // not reveal that the output is the input. The link can be made because both names are
            // in the same folder, and so on one file system.
            QVERIFY(::link(QFile::encodeName(input).constData(), QFile::encodeName(output).constData()) == 0);
        }
        WindowInteraction interaction(*dialogs_);
        // The use case is run twice, once for the error's text and once for its kind; the second
        // run relies on the first having changed nothing. The text names the input's path even
        // when the output was given by the other link's name.
        QCOMPARE(ServiceErrorOf([&] { run(input, output, interaction); }), refusal.arg(input));
        QCOMPARE(ServiceErrorKindOf([&] { run(input, output, interaction); }), QStringLiteral("UnsupportedChoice"));
        QVERIFY(dialogs_->AllShown().isEmpty());
        QCOMPARE(ReadAll(input), content);
    }

    // Must fail: a certificate outside its validity signs nothing (its
    // signature could never verify), a timestamp asked or not, and the
    // refusal names its dates. Nothing is written, no server is asked.
    void refusesASignerOutsideItsValidity_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("expired");
        QTest::addColumn<bool>("timestamp");
        // Three commands by three cases give 9 rows. The timestamp is combined only with the
        // expired certificate.
        for (const QString& command : {QStringLiteral("sign"), QStringLiteral("cosign"), QStringLiteral("sign-code")}) {
            QTest::addRow("%s, expired", qPrintable(command)) << command << true << false;
            QTest::addRow("%s, expired, with a timestamp", qPrintable(command)) << command << true << true;
            QTest::addRow("%s, not yet valid", qPrintable(command)) << command << false << false;
        }
    }
    void refusesASignerOutsideItsValidity() {
        QFETCH(QString, command);
        QFETCH(bool, expired);
        QFETCH(bool, timestamp);
        testpki::CertificateProfile profile;
        profile.subject = {{QStringLiteral("CN"), QStringLiteral("Fora da Validade")}};
        profile.issuer = &root_;
        profile.keyUsage = KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION;
        // The code signing usage, so that the one certificate suits "sign-code" as well as the two
        // document commands, leaving its dates as the ground for refusal.
        profile.extendedKeyUsages = {QStringLiteral("1.3.6.1.5.5.7.3.3")};
        // Noon UTC falls on the same calendar day in every zone from UTC-12 to just short of
        // UTC+12, so the dates in the expected messages do not shift with the zone of the machine
        // across that range.
        profile.notBefore = QDateTime(expired ? QDate(2020, 6, 30) : QDate(2090, 6, 30), QTime(12, 0), Qt::UTC);
        profile.notAfter = QDateTime(expired ? QDate(2021, 6, 30) : QDate(2095, 6, 30), QTime(12, 0), Qt::UTC);
        const testpki::Issued outside = testpki::Make(profile);
        AddToStore(QStringLiteral("My"), outside.certificateDer, outside.privateKeyDer);
        // Item 2, because init() already put Ana in as item 1. The name check on the next
        // statement guards this assumption about the order.
        const auto certificate = storetest::ItemOf(QStringLiteral("My"), 2);
        QCOMPARE(certificate->GetInfo(CertInfo::SubjectSimpleName), QStringLiteral("Fora da Validade"));
        // Nothing listens there: reaching it would fail otherwise.
        const commands::SigningChoice choice{certificate, true,
                                             timestamp ? QStringList{QStringLiteral("http://127.0.0.1:9/tsa")}
                                                       : QStringList()};

        const QString document = Path(QStringLiteral("contrato.pdf"));
        WriteAll(document, QByteArray("Contrato"));
        const QString message = Path(QStringLiteral("contrato.pdf.p7s"));
        // Ana, who is within her validity, signed this message, so in the "cosign" rows the only
        // signer out of its dates is the one being added.
        WriteAll(message, AttachedMessage(QByteArray("Contrato")));
        const QByteArray before = ReadAll(message);
        // Taken after both inputs are written, so any name that appears later, "saida.p7s" or a
        // temporary file, makes the listings differ.
        const QStringList files = Files();
        WindowInteraction interaction(*dialogs_);
        const QString failure = ServiceErrorOf([&] {
            if (command == QLatin1String("sign")) {
                commands::SignDocument({document, Path(QStringLiteral("saida.p7s")), true, choice}, interaction);
            } else if (command == QLatin1String("cosign")) {
                commands::CoSignDocumentRequest request;
                request.message = message;
                request.attached = true;
                request.detachedDocument = [] { return std::optional<QString>(); };
                request.signing = choice;
                commands::CoSignDocument(request, interaction);
            } else {
                // This request names no output file, so the listing alone could not show a change;
                // the document's own bytes are compared at the end for that reason.
                commands::SignCode({document, choice}, interaction);
            }
        });
        // The wording depends on which side of the validity the clock is: an expired certificate
        // is told its last day, one not yet valid its first. Both messages also give the whole
        // period.
        QCOMPARE(failure, expired ? QStringLiteral("O certificado \"Fora da Validade\" expirou em 30/06/2021 (válido de "
                                                   "30/06/2020 a 30/06/2021): uma assinatura feita com ele não seria "
                                                   "válida. Escolha outro certificado.")
                                  : QStringLiteral("O certificado \"Fora da Validade\" só é válido a partir de 30/06/2090 "
                                                   "(válido de 30/06/2090 a 30/06/2095): uma assinatura feita com ele "
                                                   "não seria válida. Escolha outro certificado."));
        QCOMPARE(Files(), files);
        QCOMPARE(ReadAll(message), before);
        QCOMPARE(ReadAll(document), QByteArray("Contrato"));
    }

    // Told only within the last 30 days of the certificate's validity (Ana's
    // ends 01/01/2045 at midnight UTC), by the service's clock.
    void expiryWarningOnlyNearTheEnd_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<std::optional<QString>>("warning");
        const auto at = [](int year, int month, int day, int hour) {
            return QDateTime(QDate(year, month, day), QTime(hour, 0), Qt::UTC);
        };
        // Midnight on 1 December leaves 31 days until 1 January 2045, one too many for a warning.
        QTest::newRow("31 days before") << at(2044, 12, 1, 0) << std::optional<QString>();
        // Exactly 30 days are left, so the limit itself is included.
        QTest::newRow("30 days before")
            << at(2044, 12, 2, 0) << std::optional<QString>(QStringLiteral("O certificado \"Ana\" expira em 30 dias"));
        // From noon on 30 December 36 hours are left, and the day and a half is rounded down to "1
        // dia", in the singular.
        QTest::newRow("a day and a half before")
            << at(2044, 12, 30, 12) << std::optional<QString>(QStringLiteral("O certificado \"Ana\" expira em 1 dia"));
        // With 6 hours left the whole days come to zero, which has its own wording in place of "0
        // dias".
        QTest::newRow("hours before")
            << at(2044, 12, 31, 18)
            << std::optional<QString>(QStringLiteral("O certificado \"Ana\" expira em menos de um dia"));
        QTest::newRow("expired: refused, not warned") << at(2045, 1, 2, 0) << std::optional<QString>();
        QTest::newRow("years before") << at(2030, 6, 1, 12) << std::optional<QString>();
    }
    void expiryWarningOnlyNearTheEnd() {
        QFETCH(QDateTime, now);
        QFETCH(std::optional<QString>, warning);
        // The lambda holds a copy of the row's time, so the clock stands still during the call.
        SetClock([now] { return now; });
        const std::optional<QString> told = commands::ExpiryWarning(*storetest::ItemOf(QStringLiteral("My"), 1));
        // The clock is restored before the comparisons: a failing QCOMPARE returns from the
        // function at once, and the rows after it would otherwise run at this one's time.
        SetClock({});
        // This also protects the dereference below: when a warning is expected but none was given,
        // the test ends here.
        QCOMPARE(told.has_value(), warning.has_value());
        if (warning) {
            // Only the start of the text is compared. The " (" closes the compared part, so "1
            // dia" cannot be satisfied by a text that says "1 dias".
            QVERIFY2(told->startsWith(*warning + QStringLiteral(" (")), qPrintable(*told));
        }
    }

    // "Cancelar" while a large file is read: the work stops at the next
    // chunk, and no file is written, replaced or left half-made.
    void cancelledWorkWritesNothing_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("co-signing a detached message") << "cosign";
        QTest::newRow("verifying and writing the content") << "verify";
        QTest::newRow("encrypting") << "encrypt";
    }
    void cancelledWorkWritesNothing() {
        QFETCH(QString, command);
        // Three chunks, since content of a single chunk is read at once and would leave no later
        // chunk at which to stop.
        const QByteArray large(3 * ContentReader::kChunkSize, 'd');
        const QString document = Path(QStringLiteral("disco.img"));
        WriteAll(document, large);
        WindowInteraction interaction(*dialogs_);
        // Only WorkCancelled counts as the expected stop; any other exception leaves the lambda
        // and fails the test. The QVERIFY inside returns from the lambda alone, so after a failure
        // there the file comparisons that follow still run.
        const auto cancelled = [&](const std::function<void()>& run) {
            bool stopped = false;
            try {
                run();
            } catch (const WorkCancelled&) {
                stopped = true;
            }
            QVERIFY(stopped);
        };
        if (command == QLatin1String("cosign")) {
            const QString message = Path(QStringLiteral("disco.img.p7s"));
            // The message is detached, so co-signing it has to read the large document, and that
            // reading is the long work to cancel.
            WriteAll(message, commands::SignDocument(
                                  ContentString::FromBytes(large),
                                  commands::PrepararSignatario(storetest::ItemOf(QStringLiteral("My"), 1), document,
                                                               QDateTime::currentDateTime()),
                                  true));
            const QByteArray before = ReadAll(message);
            const QStringList files = Files();
            // The expectation has to be in place before the work starts, and cleanup() fails the
            // test if the dialog never came. Its text names the message being co-signed, not the
            // document being read.
            dialogs_->ExpectProgressCancelled(QStringLiteral("Coassinando \"disco.img.p7s\"…"));
            commands::CoSignDocumentRequest request;
            request.message = message;
            request.attached = false;
            request.detachedDocument = [&] { return std::optional<QString>(document); };
            request.signing = AnaSigns();
            cancelled([&] { commands::CoSignDocument(request, interaction); });
            QCOMPARE(ReadAll(message), before);
            QCOMPARE(Files(), files);
        } else if (command == QLatin1String("verify")) {
            const QString message = Path(QStringLiteral("disco.img.p7m"));
            WriteAll(message, AttachedMessage(large));
            const QStringList files = Files();
            dialogs_->ExpectProgressCancelled(QStringLiteral("Verificando a assinatura de \"disco.img.p7m\"…"));
            commands::VerifyDocumentRequest request;
            request.message = message;
            // No file of this name exists yet, so an unchanged listing shows that not even a part
            // of the content was left under it.
            request.contentOutput = Path(QStringLiteral("conteudo.img"));
            cancelled([&] { commands::VerifyDocument(request, interaction); });
            QCOMPARE(Files(), files);
        } else {
            const QStringList files = Files();
            // The password is answered normally and only the progress is cancelled, so the work
            // stops while encrypting and not at the question before it.
            dialogs_->ExpectPrompt(QStringLiteral("Senha"), QStringLiteral("Senha:"), true, QStringLiteral("segredo"));
            dialogs_->ExpectProgressCancelled(QStringLiteral("Criptografando \"disco.img\"…"));
            cancelled([&] { Encrypt(document, Path(QStringLiteral("disco.img.cripto")), interaction); });
            QCOMPARE(Files(), files);
        }
    }
};

// Unlike the guiless main of the tests without windows, this one creates a GUI application object,
// which the dialogs behind WindowInteraction need.
QTEST_MAIN(UseCasesTest)
#include "tst_use_cases.moc"
