// The window's commands with a token's key, driven through their actions
// with the scripted user: signing asks "PIN do token "…":" once, masked,
// inside the command's work, and what it writes verifies with openssl;
// cancelling the prompt writes nothing; opening an envelope asks for the
// PIN of the token that holds the recipient's key; the report names the
// token.

#include "CertificateReport.h"
#include "FileDialogs.h"
#include "OpensslTool.h"
#include "ScriptedDialogs.h"
#include "TestStores.h"
#include "TokenPinPrompt.h"
#include "TokenPki.h"
#include "Tokens.h"
#include "Unit1.h"

#include "ServiceEnvironment.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace certservice;
using namespace tokentest;

namespace {

// Drives a TForm1 against tokens and checks the files and report text that come out. The stores,
// tokens and PKI are set up once for the whole run, while each test gets its own folder, scripted
// dialogs and form. A command test first queues the dialogs it expects, with their answers, on
// dialogs_, then triggers the form's action and checks that the whole script was used before it
// looks at the output. The report test needs no script: it hands a store item straight to
// CertificateReport.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TokenFlowsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signAsksThePinOnce_data();
    void signAsksThePinOnce();
    void openEnvelopeAsksThePin();
    void reportNamesTheToken();

private:
    QString Path(const QString& name) const { return folder_->filePath(name); }
    // Hands back the full path so that a call can stand inside an argument list. A failed write
    // aborts the whole run through qFatal, as a test without its input would prove nothing.
    QString Write(const QString& name, const QByteArray& bytes) const {
        QFile file(Path(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
            qFatal("cannot write %s", qPrintable(name));
        }
        return Path(name);
    }
    // Gives -1 when no row has exactly this name.
    int RowOf(const QString& name) const {
        const auto items = form_->lstPessoal->findItems(name, Qt::MatchExactly);
        return items.isEmpty() ? -1 : form_->lstPessoal->row(items.first());
    }
    // List rows count from 0 and store items from 1, so row 2 is item 3; this relies on the list
    // showing the store in its own order. The place is the UTF-8 text in the item's first extended
    // property.
    QString PlaceOf(const QString& name) const {
        const auto certificate = storetest::ItemOf(QStringLiteral("My"), RowOf(name) + 1);
        return QString::fromUtf8(
            As<IExtendedProperty>(certificate->ExtendedProperties()->Item(1))->Value(Encoding::Binary));
    }

    std::unique_ptr<QTemporaryDir> files_;
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    // Built on *dialogs_, so it is declared after it and destroyed before it.
    std::unique_ptr<TForm1> form_;
    Pki pki_;
};

void TokenFlowsTest::initTestCase() {
    InitialiseOpenSsl();
    // QTemporaryDir deletes its folder when destroyed, so it is kept in a member for as long as
    // pki_ is used.
    files_ = std::make_unique<QTemporaryDir>(storetest::ScratchFolder() + QStringLiteral("/files-XXXXXX"));
    pki_ = SetUp(files_->path());
    softhsm::RegisterWithP11Kit(QStringLiteral("chancela-teste"));
}

void TokenFlowsTest::init() {
    folder_ = std::make_unique<QTemporaryDir>(storetest::ScratchFolder() + QStringLiteral("/fluxos-XXXXXX"));
    dialogs_ = std::make_unique<ScriptedDialogs>();
    InstallTokenPinPrompt(*dialogs_);
    form_ = std::make_unique<TForm1>(*dialogs_);
    form_->cmbStores->setCurrentIndex(0);
    // Called directly because setCurrentIndex signals nothing when the index is already 0.
    form_->cmbStoresChange();
    // The two token signers and the stored certificate that reportNamesTheToken reads as item 1.
    QCOMPARE(form_->lstPessoal->count(), 3);
}

void TokenFlowsTest::cleanup() {
    form_.reset();
    dialogs_.reset();
    // The hooks are global, so they are emptied here and init installs the prompt again for the
    // next test.
    SetPinHook({});
    SetLastTryHook({});
}

void TokenFlowsTest::signAsksThePinOnce_data() {
    QTest::addColumn<QString>("signer");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("RSA") << "Rita Token" << kRsaToken << kRsaPin << false;
    QTest::newRow("EC") << "Eva Token" << kEcToken << kEcPin << false;
    QTest::newRow("prompt cancelled") << "Rita Token" << kRsaToken << kRsaPin << true;
}

void TokenFlowsTest::signAsksThePinOnce() {
    QFETCH(QString, signer);
    QFETCH(QString, token);
    QFETCH(QString, pin);
    QFETCH(bool, cancel);
    // Accents and CRLF would expose any change to the bytes between signing and verifying.
    const QByteArray document("Petição à 3ª Vara Cível.\r\n");
    const QString documentFile = Write(QStringLiteral("peticao.txt"), document);
    const QString signature = Path(QStringLiteral("peticao.txt.p7s"));
    form_->lstPessoal->setCurrentRow(RowOf(signer));
    dialogs_->ExpectOpenFile(documentFile);
    dialogs_->ExpectSaveFile(signature);
    // Answering no makes the signature detached, which is why openssl is given the document
    // through -content below.
    dialogs_->ExpectConfirm(QStringLiteral("Assinatura atachada ao documento?"), false);
    // The PIN before the work: no progress dialog can be over its prompt.
    dialogs_->ExpectPrompt(QStringLiteral("PIN do token"), QStringLiteral("PIN do token \"%1\":").arg(token), true,
                           cancel ? std::nullopt : std::optional<QString>(pin));
    // A cancelled prompt ends in an error box, and no progress is expected since the work never
    // starts. The prompt shows the token's label, but the error shows the place from PlaceOf.
    if (cancel) {
        dialogs_->ExpectError(QStringLiteral("O PIN do token %1 não foi dado: nada foi feito.").arg(PlaceOf(signer)));
    } else {
        dialogs_->ExpectProgress(QStringLiteral("Assinando \"peticao.txt\"…"));
    }
    // Triggering a disabled action does nothing, so this tells that case apart from a command that
    // skipped its dialogs.
    QVERIFY(form_->AssinarDocumento->isEnabled());
    form_->AssinarDocumento->trigger();
    QVERIFY(dialogs_->VerifyAllUsed());
    if (cancel) {
        QVERIFY(!QFile::exists(signature));
        return;
    }
    const ToolRun run = RunOpenssl({QStringLiteral("cms"), QStringLiteral("-verify"), QStringLiteral("-binary"),
                                    QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"), signature,
                                    QStringLiteral("-content"), documentFile, QStringLiteral("-CAfile"), pki_.rootPem,
                                    QStringLiteral("-purpose"), QStringLiteral("any"), QStringLiteral("-out"),
                                    QStringLiteral("/dev/null")});
    QVERIFY2(run.exitCode == 0, run.errors.constData());
}

void TokenFlowsTest::openEnvelopeAsksThePin() {
    const QByteArray content("Conteúdo do envelope.");
    const QString envelope = Path(QStringLiteral("carta.p7m"));
    // The envelope is encrypted to the RSA certificate alone, so the prompt must name kRsaToken
    // although no row is selected here.
    const ToolRun made = RunOpenssl({QStringLiteral("cms"), QStringLiteral("-encrypt"), QStringLiteral("-binary"),
                                     QStringLiteral("-aes-256-cbc"), QStringLiteral("-in"),
                                     Write(QStringLiteral("carta"), content), QStringLiteral("-outform"),
                                     QStringLiteral("DER"), QStringLiteral("-out"), envelope, pki_.rsaPem});
    QVERIFY2(made.exitCode == 0, made.errors.constData());
    // Replaces the DER with bare base64 in the same file, so the command must decode it first.
    // ReadAll finishes before Write truncates the file.
    Write(QStringLiteral("carta.p7m"), ReadAll(envelope).toBase64());
    const QString opened = Path(QStringLiteral("carta-aberta"));
    dialogs_->ExpectOpenFile(envelope);
    dialogs_->ExpectSaveFile(opened);
    // Progress comes before the prompt here, the reverse of signing, because the recipient is
    // known only once the work has read the envelope.
    dialogs_->ExpectProgress(QStringLiteral("Abrindo o envelope \"carta.p7m\"…"));
    dialogs_->ExpectPrompt(QStringLiteral("PIN do token"), QStringLiteral("PIN do token \"%1\":").arg(kRsaToken), true,
                           kRsaPin);
    QVERIFY(form_->AbrirEnvelope->isEnabled());
    form_->AbrirEnvelope->trigger();
    QVERIFY(dialogs_->VerifyAllUsed());
    // ReadAll gives empty bytes for a file it cannot open, so a missing output fails here as a
    // mismatch.
    QCOMPARE(ReadAll(opened), content);
}

void TokenFlowsTest::reportNamesTheToken() {
    const QString report =
        commands::CertificateReport(storetest::ItemOf(QStringLiteral("My"), RowOf(QStringLiteral("Eva Token")) + 1));
    QVERIFY2(report.contains(QStringLiteral("Chave privativa: Sim\r\n")), qPrintable(report));
    // Matches the heading, blank lines and place as one block, so a change in the layout fails
    // too.
    QVERIFY2(report.contains(QStringLiteral("PROPRIEDADES ESTENDIDAS:\r\n\r\nChave no token: %1\r\n\r\n")
                                 .arg(PlaceOf(QStringLiteral("Eva Token")))),
             qPrintable(report));
    // A stored certificate's report is as it was.
    QVERIFY(!commands::CertificateReport(storetest::ItemOf(QStringLiteral("My"), 1))
                 .contains(QStringLiteral("Chave no token")));
}

QTEST_MAIN(TokenFlowsTest)
#include "tst_token_flows.moc"
