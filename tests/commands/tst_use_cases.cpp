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
#include "StoreAdmin.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <unistd.h>

using namespace certservice;
using testfiles::ReadAll;
using testfiles::WriteAll;

namespace {

// A use case run on the file at a name; the output is the other name.
using UseCaseRun = std::function<void(const QString& input, const QString& output, commands::Interaction&)>;

commands::SigningChoice AnaSigns() {
    return {storetest::ItemOf(QStringLiteral("My"), 1), false, QStringList()};
}

void Sign(const QString& input, const QString& output, commands::Interaction& interaction) {
    commands::SignDocument({input, output, true, AnaSigns()}, interaction);
}
void Encrypt(const QString& input, const QString& output, commands::Interaction& interaction) {
    commands::EncryptFile({input, output, EncryptionAlgorithm::Aes, KeyLength::Bits256}, interaction);
}
void Decrypt(const QString& input, const QString& output, commands::Interaction& interaction) {
    commands::DecryptFile({input, output}, interaction);
}
void MakeEnvelope(const QString& input, const QString& output, commands::Interaction& interaction) {
    commands::MakeEnvelope(
        {input, output, storetest::ItemOf(QStringLiteral("My"), 1), EncryptionAlgorithm::Aes, KeyLength::Bits256},
        interaction);
}
void OpenEnvelope(const QString& input, const QString& output, commands::Interaction& interaction) {
    commands::OpenEnvelope({input, output}, interaction);
}
void VerifyWithContent(const QString& input, const QString& output, commands::Interaction& interaction) {
    commands::VerifyDocumentRequest request;
    request.message = input;
    request.contentOutput = output;
    request.detachedDocument = [] { return std::optional<QString>(); };
    commands::VerifyDocument(request, interaction);
}

}  // namespace

Q_DECLARE_METATYPE(UseCaseRun)

class UseCasesTest : public QObject {
    Q_OBJECT

    testpki::Issued root_;
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<ScriptedDialogs> dialogs_;

    QString Path(const QString& name) const { return folder_->filePath(name); }
    QStringList Files() const {
        return QDir(folder_->path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    // Ana's attached signature of the content, made without the use cases.
    QByteArray AttachedMessage(const QByteArray& content) const {
        return commands::SignDocument(ContentString::FromBytes(content),
                                      commands::PrepararSignatario(storetest::ItemOf(QStringLiteral("My"), 1),
                                                                   QStringLiteral("contrato.pdf"),
                                                                   QDateTime::currentDateTime()),
                                      false);
    }

private slots:
    void initTestCase() {
        InitialiseOpenSsl();
        root_ = testpki::MakeRoot(QStringLiteral("Raiz dos Casos de Uso"));
    }

    void init() {
        storetest::UseFreshStores();
        AddToStore(QStringLiteral("Root"), root_.certificateDer);
        const testpki::Issued ana = testpki::MakeSigner(QStringLiteral("Ana"), root_);
        AddToStore(QStringLiteral("My"), ana.certificateDer, ana.privateKeyDer);
        folder_ = std::make_unique<QTemporaryDir>(storetest::ScratchFolder() + QStringLiteral("/casos-XXXXXX"));
        QVERIFY(folder_->isValid());
        dialogs_ = std::make_unique<ScriptedDialogs>();
    }

    void cleanup() {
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
        const QByteArray content = AttachedMessage("conteúdo");
        WriteAll(input, content);
        QString output = input;
        if (hardLink) {
            output = Path(QStringLiteral("outro-nome"));
            QVERIFY(::link(QFile::encodeName(input).constData(), QFile::encodeName(output).constData()) == 0);
        }
        WindowInteraction interaction(*dialogs_);
        QCOMPARE(ServiceErrorOf([&] { run(input, output, interaction); }), refusal.arg(input));
        QCOMPARE(ServiceErrorKindOf([&] { run(input, output, interaction); }), QStringLiteral("UnsupportedChoice"));
        QVERIFY(dialogs_->AllShown().isEmpty());
        QCOMPARE(ReadAll(input), content);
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
        const QByteArray large(3 * ContentReader::kChunkSize, 'd');
        const QString document = Path(QStringLiteral("disco.img"));
        WriteAll(document, large);
        WindowInteraction interaction(*dialogs_);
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
            WriteAll(message, commands::SignDocument(
                                  ContentString::FromBytes(large),
                                  commands::PrepararSignatario(storetest::ItemOf(QStringLiteral("My"), 1), document,
                                                               QDateTime::currentDateTime()),
                                  true));
            const QByteArray before = ReadAll(message);
            const QStringList files = Files();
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
            request.contentOutput = Path(QStringLiteral("conteudo.img"));
            cancelled([&] { commands::VerifyDocument(request, interaction); });
            QCOMPARE(Files(), files);
        } else {
            const QStringList files = Files();
            dialogs_->ExpectPrompt(QStringLiteral("Senha"), QStringLiteral("Senha:"), true, QStringLiteral("segredo"));
            dialogs_->ExpectProgressCancelled(QStringLiteral("Criptografando \"disco.img\"…"));
            cancelled([&] { Encrypt(document, Path(QStringLiteral("disco.img.cripto")), interaction); });
            QCOMPARE(Files(), files);
        }
    }
};

QTEST_MAIN(UseCasesTest)
#include "tst_use_cases.moc"
