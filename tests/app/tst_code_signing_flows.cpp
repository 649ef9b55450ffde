// Signing and verifying code through the window's commands with the scripted
// user and real stores: the signable-files filter for the command's duration
// and empty once it ends normally (after a cancel too), no eligibility test
// before signing (the service refuses), no message after a signature, and the
// signer's certificate dialog after a good verification.

#include "CodeFiles.h"
#include "FileDialogs.h"
#include "ScriptedDialogs.h"
#include "TestFiles.h"
#include "TestStores.h"
#include "Unit1.h"

#include "ContentString.h"
#include "ServiceEnvironment.h"
#include "StoreAdmin.h"
#include "TestPki.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTest>

#include <openssl/x509v3.h>

#include <memory>

#include <sys/stat.h>

using namespace certservice;
using testfiles::ReadAll;
using testfiles::WriteAll;

namespace {

const QString kFilter = QtFileFilter(QStringLiteral("EXE|*.exe|DLL|*.dll|OCX|*.ocx|VBS|*.vbs|CAB|*.cab|CAT|*.cat"));

testpki::Issued CodeSigner(const QString& name, const testpki::Issued& root, int keyUsage) {
    testpki::CertificateProfile profile;
    profile.subject = {{QStringLiteral("CN"), name}};
    profile.issuer = &root;
    profile.keyUsage = keyUsage;
    profile.extendedKeyUsages = {QStringLiteral("1.3.6.1.5.5.7.3.3")};
    return testpki::Make(profile);
}

}  // namespace

class CodeSigningFlowsTest : public QObject {
    Q_OBJECT

private:
    testpki::Issued root_;
    testpki::Issued publisher_;   // row 0: may sign code
    testpki::Issued keyEnciphermentOnly_;   // row 1: key encipherment only
    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<TForm1> form_;
    QStringList displayed_;

    QString Path(const QString& name) const { return storetest::ScratchFolder() + QLatin1Char('/') + name; }

    void SelectPersonal(int row) {
        form_->cmbStores->setCurrentIndex(0);
        form_->cmbStoresChange();
        form_->lstPessoal->setCurrentRow(row);
    }

private slots:
    void initTestCase() {
        storetest::UseFreshStores();
        SetClock([] { return QDateTime(QDate(2030, 6, 1), QTime(12, 0), Qt::UTC); });
        SetConfirmHook([](const QString&) { return true; });
        SetDisplayHook([this](const std::shared_ptr<const ICertificate2>& certificate) {
            displayed_ << certificate->GetInfo(CertInfo::SubjectSimpleName);
        });
        root_ = testpki::MakeRoot(QStringLiteral("Raiz de Código"), testpki::KeyKind::Rsa2048);
        publisher_ = CodeSigner(QStringLiteral("Editora"), root_, KU_DIGITAL_SIGNATURE);
        keyEnciphermentOnly_ = CodeSigner(QStringLiteral("Só Cifra"), root_, KU_KEY_ENCIPHERMENT);
        AddToStore(QStringLiteral("Root"), root_.certificateDer);
        AddToStore(QStringLiteral("My"), publisher_.certificateDer, publisher_.privateKeyDer);
        AddToStore(QStringLiteral("My"), keyEnciphermentOnly_.certificateDer, keyEnciphermentOnly_.privateKeyDer);
    }

    void init() {
        displayed_.clear();
        dialogs_ = std::make_unique<ScriptedDialogs>();
        form_ = std::make_unique<TForm1>(*dialogs_);
    }

    void cleanup() {
        QVERIFY(dialogs_->VerifyAllUsed());
        form_.reset();
        dialogs_.reset();
    }

    // A script signed in place, no message; its verification shows the
    // signer's dialog; each command leaves the dialog without a filter.
    void signThenVerify() {
        const QString script = Path(QStringLiteral("saudacao.vbs"));
        WriteAll(script, codefiles::WriteScript());
        const QByteArray unsigned_ = ReadAll(script);
        SelectPersonal(0);
        dialogs_->ExpectOpenFile(script, kFilter);
        dialogs_->ExpectProgress(QStringLiteral("Assinando \"saudacao.vbs\"…"));
        form_->AssinarCodigo->trigger();
        QVERIFY(dialogs_->VerifyAllUsed());
        QVERIFY(dialogs_->Errors().isEmpty());
        QVERIFY(dialogs_->Informations().isEmpty());
        QVERIFY(ReadAll(script).startsWith(unsigned_));
        QVERIFY(ReadAll(script).size() > unsigned_.size());
        QVERIFY(form_->odlgCertificados->Filter.isEmpty());

        dialogs_->ExpectOpenFile(script, kFilter);
        dialogs_->ExpectProgress(QStringLiteral("Verificando a assinatura de \"saudacao.vbs\"…"));
        form_->VerificarsAssinaturaDeCodigo->trigger();
        QVERIFY(dialogs_->VerifyAllUsed());
        QCOMPARE(displayed_, QStringList{QStringLiteral("Editora")});
        QVERIFY(dialogs_->Errors().isEmpty());
        QVERIFY(form_->odlgCertificados->Filter.isEmpty());
    }

    // Cancelling either dialog ends the command and empties the filter;
    // signing with nothing selected shows nothing at all.
    void cancelAndNoSelection() {
        SelectPersonal(0);
        dialogs_->ExpectOpenFile(std::nullopt, kFilter);
        form_->AssinarCodigo->trigger();
        QVERIFY(form_->odlgCertificados->Filter.isEmpty());
        dialogs_->ExpectOpenFile(std::nullopt, kFilter);
        form_->VerificarsAssinaturaDeCodigo->trigger();
        QVERIFY(form_->odlgCertificados->Filter.isEmpty());
        form_->lstPessoal->clearSelection();
        form_->lstPessoal->setCurrentRow(-1);
        form_->AssinarCodigo->trigger();
        QVERIFY(dialogs_->AllShown().size() == 2);
    }

    // The certificate is not tested before signing: the service refuses it,
    // the file stays as it was, and the filter stays until one of the two
    // commands ends normally; the next command without a filter shows none.
    void refusalComesFromTheServiceAndKeepsTheFilter() {
        const QString script = Path(QStringLiteral("recusado.vbs"));
        WriteAll(script, codefiles::WriteScript());
        const QByteArray before = ReadAll(script);
        SelectPersonal(1);
        dialogs_->ExpectOpenFile(script, kFilter);
        dialogs_->ExpectProgress(QStringLiteral("Assinando \"recusado.vbs\"…"));
        dialogs_->ExpectError(QStringLiteral("O certificado \"Só Cifra\" não pode assinar código: o uso da chave não permite assinatura digital."));
        form_->AssinarCodigo->trigger();
        QVERIFY(dialogs_->VerifyAllUsed());
        QCOMPARE(ReadAll(script), before);
        QVERIFY(!form_->odlgCertificados->Filter.isEmpty());

        dialogs_->ExpectOpenFile(std::nullopt, kFilter);
        form_->VerificarsAssinaturaDeCodigo->trigger();
        QVERIFY(form_->odlgCertificados->Filter.isEmpty());
        dialogs_->ExpectConfirm(QStringLiteral("Assinatura atachada ao documento?"), true);
        dialogs_->ExpectOpenFile(std::nullopt, QString());
        form_->VerificarsAssinaturaDeDocumento->trigger();
    }

    // A pipe or a link to a device is refused at once, before any work:
    // the service would wait for a writer or read without end.
    void whatIsNoRegularFileIsRefused_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("name");
        QTest::newRow("assinar um pipe") << "AssinarCodigo" << "fila.exe";
        QTest::newRow("assinar um link para /dev/zero") << "AssinarCodigo" << "zeros.vbs";
        QTest::newRow("verificar um pipe") << "VerificarsAssinaturaDeCodigo" << "fila.exe";
        QTest::newRow("verificar um link para /dev/zero") << "VerificarsAssinaturaDeCodigo" << "zeros.vbs";
    }
    void whatIsNoRegularFileIsRefused() {
        QFETCH(QString, command);
        QFETCH(QString, name);
        const QString fifo = Path(QStringLiteral("fila.exe"));
        const QString zeros = Path(QStringLiteral("zeros.vbs"));
        QFile::remove(fifo);
        QFile::remove(zeros);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), zeros));
        SelectPersonal(0);
        dialogs_->ExpectOpenFile(Path(name), kFilter);
        dialogs_->ExpectError(
            QStringLiteral("Não foi possível abrir o arquivo \"%1\": não é um arquivo comum.").arg(Path(name)));
        (command == QLatin1String("AssinarCodigo") ? form_->AssinarCodigo : form_->VerificarsAssinaturaDeCodigo)
            ->trigger();
        QVERIFY(dialogs_->VerifyAllUsed());
        QVERIFY(displayed_.isEmpty());
        QFile::remove(fifo);
        QFile::remove(zeros);
    }

    // "Cancelar" in the progress dialog while a large image is read: the
    // work stops at the next chunk, the image is left as it was with no
    // temporary file beside it, and no box is shown.
    void cancelledWorkLeavesTheImage_data() {
        QTest::addColumn<bool>("signing");
        QTest::newRow("assinatura") << true;
        QTest::newRow("verificação") << false;
    }
    void cancelledWorkLeavesTheImage() {
        QFETCH(bool, signing);
        const QString image = Path(QStringLiteral("grande.exe"));
        WriteAll(image, codefiles::WritePeImage(codefiles::PeBits::Pe32, 3 * ContentReader::kChunkSize));
        SelectPersonal(0);
        if (!signing) {
            dialogs_->ExpectOpenFile(image, kFilter);
            dialogs_->ExpectProgress(QStringLiteral("Assinando \"grande.exe\"…"));
            form_->AssinarCodigo->trigger();
            QVERIFY(dialogs_->VerifyAllUsed());
            QVERIFY(dialogs_->Errors().isEmpty());
        }
        const QByteArray before = ReadAll(image);
        const QStringList files = QDir(storetest::ScratchFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        dialogs_->ExpectOpenFile(image, kFilter);
        if (signing) {
            dialogs_->ExpectProgressCancelled(QStringLiteral("Assinando \"grande.exe\"…"));
            form_->AssinarCodigo->trigger();
        } else {
            dialogs_->ExpectProgressCancelled(QStringLiteral("Verificando a assinatura de \"grande.exe\"…"));
            form_->VerificarsAssinaturaDeCodigo->trigger();
        }
        QVERIFY(dialogs_->VerifyAllUsed());
        QVERIFY(dialogs_->Errors().isEmpty());
        QVERIFY(dialogs_->Informations().isEmpty());
        QVERIFY(displayed_.isEmpty());
        QVERIFY(ReadAll(image) == before);
        QCOMPARE(QDir(storetest::ScratchFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System), files);
        QFile::remove(image);
    }

    // A file without a signature: the service's error, no dialog.
    void unsignedFileFailsVerification() {
        const QString script = Path(QStringLiteral("sem-assinatura.vbs"));
        WriteAll(script, codefiles::WriteScript());
        dialogs_->ExpectOpenFile(script, kFilter);
        dialogs_->ExpectProgress(QStringLiteral("Verificando a assinatura de \"sem-assinatura.vbs\"…"));
        dialogs_->ExpectError(QStringLiteral("O arquivo \"%1\" não está assinado.").arg(script));
        form_->VerificarsAssinaturaDeCodigo->trigger();
        QVERIFY(displayed_.isEmpty());
    }
};

QTEST_MAIN(CodeSigningFlowsTest)
#include "tst_code_signing_flows.moc"
