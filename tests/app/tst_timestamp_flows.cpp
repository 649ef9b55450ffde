// The window's "Carimbo do tempo" submenu, its list of servers and the
// signatures it asks timestamps for, driven through the actions with the
// scripted user, real stores and the test authority on 127.0.0.1: the
// choice kept in chancela.conf, the list added to, reordered, tested and
// kept only on OK, signatures that carry a timestamp when it is on, and the
// information box after a good verification. Local times are São Paulo's,
// whatever the machine's zone.

#include "FileDialogs.h"
#include "ScriptedDialogs.h"
#include "TimestampServersDialog.h"
#include "TestStores.h"
#include "TestTsa.h"
#include "TimestampSettings.h"
#include "Unit1.h"

#include "CodeFiles.h"
#include "ServiceEnvironment.h"
#include "StoreAdmin.h"
#include "TestPki.h"
#include "Timestamps.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <openssl/x509v3.h>

using namespace certservice;
using testtsa::Answer;

namespace {

// Before main, so every time shown is converted in this zone.
const bool kSaoPaulo = qputenv("TZ", "America/Sao_Paulo");

// Title of the list's window and also of the prompt for a new address, so both kinds of
// expectation use it.
const QString kTitle = QStringLiteral("Servidores de carimbo do tempo");
const QString kAddress = QStringLiteral("Endereço do servidor (http ou https):");
// The time is fixed by the clock set in initTestCase and written in São Paulo's zone: 09:00 at
// UTC-03:00 is 12:00 UTC. A change of either one changes this text.
const QString kStamp = QStringLiteral("14/03/2031 09:00:00 (UTC-03:00), por Carimbadora Teste");

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncates first, so nothing of a longer file from an earlier test remains. A short write counts
// as a failure too.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QStringList Rows(const QListWidget& list) {
    QStringList rows;
    for (int i = 0; i < list.count(); ++i) {
        rows << list.item(i)->text();
    }
    return rows;
}

}  // namespace

// Stores, certificates and both authorities are shared by the whole run; only the script, the
// window and the recorded names are new for each test. Files and settings therefore outlast a
// test, which is why init resets the timestamp choice.
class TimestampFlowsTest : public QObject {
    Q_OBJECT

private:
    testpki::Issued root_;
    testpki::Issued ana_;
    testpki::Issued publisher_;
    // Two authorities under the same root: tsa_ answers properly, closed_ refuses connections.
    // Together they let a test put a failing server ahead of a working one.
    std::unique_ptr<testtsa::TestTsa> tsa_;
    std::unique_ptr<testtsa::TestTsa> closed_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<TForm1> form_;
    QStringList displayed_;

    QString Path(const QString& name) const { return storetest::ScratchFolder() + QLatin1Char('/') + name; }

    // Loads "My" and then chooses a row, in this order because an empty list has no row to select.
    // Rows follow the order of adding in initTestCase: 0 is "Ana RSA", 1 is "Editora".
    void SelectPersonal(int row) {
        form_->cmbStores->setCurrentIndex(0);
        form_->cmbStoresChange();
        form_->lstPessoal->setCurrentRow(row);
    }

    // The submenu as the user opens it: its marks read from chancela.conf.
    QString CheckedWhenOpened() {
        // The marks are refreshed by the menu's own signal, so without it the group would show
        // what it held before and miss a change made by another window.
        emit form_->TimestampMenu->aboutToShow();
        return form_->grpTimestamp->checkedAction()->objectName();
    }

private slots:
    void initTestCase() {
        storetest::UseFreshStores();
        // A fixed clock makes the times in the boxes predictable, so they can be compared as whole
        // texts.
        SetClock([] { return testtsa::DefaultTime(); });
        SetConfirmHook([](const QString&) { return true; });
        // Takes the place of the certificate dialog: it only notes whose certificate would be
        // shown, so no real window waits for a user.
        SetDisplayHook([this](const std::shared_ptr<const ICertificate2>& certificate) {
            displayed_ << certificate->GetInfo(CertInfo::SubjectSimpleName);
        });
        // Bounds the wait for a server at two seconds, so a silent one cannot hold up the run.
        SetTimestampTimeout(std::chrono::milliseconds(2000));
        root_ = testpki::MakeRoot(QStringLiteral("Raiz Teste"), testpki::KeyKind::Rsa2048);
        ana_ = testpki::MakeSigner(QStringLiteral("Ana RSA"), root_, testpki::KeyKind::Rsa2048);
        testpki::CertificateProfile publisher;
        publisher.subject = {{QStringLiteral("CN"), QStringLiteral("Editora")}};
        // The profile only points to the issuer, so root_ has to be filled by now and must still
        // exist when Make reads it.
        publisher.issuer = &root_;
        publisher.key = testpki::KeyKind::Rsa2048;
        publisher.keyUsage = KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION;
        // This OID is the extended key usage for code signing. The publisher is the one who signs
        // the script in codeWithTimestamp, and in the document test it serves as the co-signer.
        publisher.extendedKeyUsages = {QStringLiteral("1.3.6.1.5.5.7.3.3")};
        publisher_ = testpki::Make(publisher);
        AddToStore(QStringLiteral("Root"), root_.certificateDer);
        AddToStore(QStringLiteral("My"), ana_.certificateDer, ana_.privateKeyDer);
        AddToStore(QStringLiteral("My"), publisher_.certificateDer, publisher_.privateKeyDer);
        tsa_ = std::make_unique<testtsa::TestTsa>(root_);
        closed_ = std::make_unique<testtsa::TestTsa>(root_);
        closed_->SetAnswer(Answer::ClosedPort);
    }

    void init() {
        displayed_.clear();
        // The choice lives in a file that outlasts a test, so it is set back to its defaults
        // before the window is built.
        commands::WriteTimestampChoice({});
        dialogs_ = std::make_unique<ScriptedDialogs>();
        form_ = std::make_unique<TForm1>(*dialogs_);
    }

    void cleanup() {
        QVERIFY(dialogs_->VerifyAllUsed());
        // The window holds a reference to the dialogs and therefore goes first.
        form_.reset();
        dialogs_.reset();
    }

    // A radio group like the algorithm choices: off at first, the choice
    // kept in chancela.conf and shown by a window opened later.
    void choiceIsKept() {
        QVERIFY(form_->grpTimestamp->isExclusive());
        QCOMPARE(CheckedWhenOpened(), QStringLiteral("NoTimestamp"));
        form_->WithTimestamp->trigger();
        QVERIFY(commands::ReadTimestampChoice().enabled);

        // A second window open beside the first. It learns the choice only through the file, and
        // the choice it then makes has to reach the first window in the same way.
        TForm1 later(*dialogs_);
        emit later.TimestampMenu->aboutToShow();
        QCOMPARE(later.grpTimestamp->checkedAction()->objectName(), QStringLiteral("WithTimestamp"));
        later.NoTimestamp->trigger();
        QVERIFY(!commands::ReadTimestampChoice().enabled);
        QCOMPARE(CheckedWhenOpened(), QStringLiteral("NoTimestamp"));
    }

    // Added (a wrong address and one already there refused), moved up,
    // removed, tested one at a time; kept in this order on OK.
    void serverListEditedAndKept() {
        commands::WriteTimestampChoice({true, {QStringLiteral("http://primeiro.invalid/tsa")}});
        // The function runs while the window is open, that is inside the trigger call further
        // down. Each expectation is added just before the click that uses it up.
        dialogs_->ExpectModal(kTitle, [this](QDialog& window) {
            // The cast to a reference throws if another dialog was opened, so the checks below
            // cannot run against the wrong window.
            auto& dialog = dynamic_cast<TimestampServersDialog&>(window);
            QCOMPARE(Rows(*dialog.serverList), QStringList{QStringLiteral("http://primeiro.invalid/tsa")});

            dialogs_->ExpectPrompt(kTitle, kAddress, false, QStringLiteral("ftp://127.0.0.1/tsa"));
            dialogs_->ExpectError(QStringLiteral("\"ftp://127.0.0.1/tsa\" não é um endereço http ou https de servidor."));
            dialog.addButton->click();
            // The blanks around the address are typed on purpose. The list must hold the bare
            // address, as the comparison of the rows below shows.
            dialogs_->ExpectPrompt(kTitle, kAddress, false, QStringLiteral("  %1 ").arg(closed_->Url()));
            dialog.addButton->click();
            dialogs_->ExpectPrompt(kTitle, kAddress, false, tsa_->Url());
            dialog.addButton->click();
            dialogs_->ExpectPrompt(kTitle, kAddress, false, tsa_->Url());
            dialogs_->ExpectError(QStringLiteral("O servidor %1 já está na lista.").arg(tsa_->Url()));
            dialog.addButton->click();
            // Cancelling the prompt adds no row and shows no error.
            dialogs_->ExpectPrompt(kTitle, kAddress, false, std::nullopt);
            dialog.addButton->click();
            QCOMPARE(Rows(*dialog.serverList),
                     (QStringList{QStringLiteral("http://primeiro.invalid/tsa"), closed_->Url(), tsa_->Url()}));

            // The last one up to the top, then the first one out.
            dialog.upButton->click();
            dialog.upButton->click();
            dialog.upButton->click();
            QCOMPARE(dialog.serverList->currentRow(), 0);
            // Row 1 is now "primeiro". The first click swaps it with closed_, the second finds it
            // at the bottom and does nothing. The selection moves with the row, so the remove
            // button takes this same address out.
            dialog.serverList->setCurrentRow(1);
            dialog.downButton->click();
            dialog.downButton->click();
            QCOMPARE(Rows(*dialog.serverList),
                     (QStringList{tsa_->Url(), closed_->Url(), QStringLiteral("http://primeiro.invalid/tsa")}));
            dialog.removeButton->click();
            QCOMPARE(Rows(*dialog.serverList), (QStringList{tsa_->Url(), closed_->Url()}));

            dialog.serverList->setCurrentRow(0);
            dialogs_->ExpectProgress(QStringLiteral("Testando o servidor %1…").arg(tsa_->Url()));
            dialogs_->ExpectInformation(
                QStringLiteral("O servidor %1 deu um carimbo do tempo válido: %2.").arg(tsa_->Url(), kStamp));
            // Only the selected server is tested, and the progress text names it. The result comes
            // as a box and leaves the list as it is.
            dialog.testButton->click();
            dialog.serverList->setCurrentRow(1);
            dialogs_->ExpectProgress(QStringLiteral("Testando o servidor %1…").arg(closed_->Url()));
            dialogs_->ExpectError(QStringLiteral("O servidor de carimbo do tempo %1 não deu um carimbo válido: "
                                                 "conexão recusada.")
                                      .arg(closed_->Url()));
            dialog.testButton->click();
            // OK is what writes the list to the file, after the failed test too: a server that
            // refused the connection may stay in the list.
            dialog.okButton->click();
        });
        form_->EditTimestampServers->trigger();
        QVERIFY(dialogs_->VerifyAllUsed());
        const commands::TimestampChoice kept = commands::ReadTimestampChoice();
        QCOMPARE(kept.servers, (QStringList{tsa_->Url(), closed_->Url()}));
        // Editing the list must not switch the timestamps off: the choice was on when the window
        // opened.
        QVERIFY(kept.enabled);
    }

    void cancelKeepsTheList() {
        commands::WriteTimestampChoice({false, {tsa_->Url()}});
        dialogs_->ExpectModal(kTitle, [](QDialog& window) {
            auto& dialog = dynamic_cast<TimestampServersDialog&>(window);
            dialog.serverList->setCurrentRow(0);
            dialog.removeButton->click();
            // The row is gone from the window's own list only; after the cancel the file must
            // still name the server.
            QCOMPARE(dialog.serverList->count(), 0);
            dialog.cancelButton->click();
        });
        form_->EditTimestampServers->trigger();
        QCOMPARE(commands::ReadTimestampChoice().servers, QStringList{tsa_->Url()});
    }

    // On: the signature gets its timestamp from the first server that
    // answers; a good verification then says when each signer signed.
    void signatureWithTimestampAndItsBox() {
        // The refusing server comes first. The signature has to pass over it to the second one
        // without an error box, which the check of Errors below confirms.
        commands::WriteTimestampChoice({true, {closed_->Url(), tsa_->Url()}});
        const QString document = Path(QStringLiteral("contrato.pdf"));
        const QString message = Path(QStringLiteral("contrato.pdf.p7s"));
        QVERIFY(WriteFile(document, "Contrato"));
        SelectPersonal(0);
        dialogs_->ExpectOpenFile(document);
        dialogs_->ExpectSaveFile(message);
        // Attached means that the message contains the document, so the verification below asks
        // for the .p7s file alone.
        dialogs_->ExpectConfirm(QStringLiteral("Assinatura atachada ao documento?"), true);
        dialogs_->ExpectProgress(QStringLiteral("Assinando \"contrato.pdf\"…"));
        form_->AssinarDocumento->trigger();
        QVERIFY(dialogs_->VerifyAllUsed());
        QVERIFY(dialogs_->Errors().isEmpty());

        // Verifying asks in another order than signing: first whether the signature is attached,
        // then for the file.
        dialogs_->ExpectConfirm(QStringLiteral("Assinatura atachada ao documento?"), true);
        dialogs_->ExpectOpenFile(message);
        dialogs_->ExpectProgress(QStringLiteral("Verificando a assinatura de \"contrato.pdf.p7s\"…"));
        dialogs_->ExpectInformation(QStringLiteral("Carimbo do tempo das assinaturas:\nAna RSA: ") + kStamp);
        form_->VerificarsAssinaturaDeDocumento->trigger();
        QVERIFY(dialogs_->VerifyAllUsed());

        // Off again: the co-signer signs without one, and the box says so.
        commands::WriteTimestampChoice({false, {tsa_->Url()}});
        SelectPersonal(1);
        dialogs_->ExpectConfirm(QStringLiteral("Co-assinatura atachada ao documento?"), true);
        // No save dialog follows: the co-signature goes into the same file, which is read again
        // below and then has two signers.
        dialogs_->ExpectOpenFile(message);
        dialogs_->ExpectProgress(QStringLiteral("Coassinando \"contrato.pdf.p7s\"…"));
        form_->CoAssinarDocumento->trigger();
        QVERIFY(dialogs_->VerifyAllUsed());
        // One line per signer in the message's order (a SET OF, sorted by
        // its encoding, not by who signed first).
        const QMap<QString, QString> lines{{QStringLiteral("Ana RSA"), QStringLiteral("Ana RSA: ") + kStamp},
                                           {QStringLiteral("Editora"), QStringLiteral("Editora: sem carimbo do tempo")}};
        QStringList expected;
        // The order of the signers is read from the message itself through the service, because it
        // depends on the encoded bytes and cannot be written down beforehand.
        const auto coSigned = CoSignedData::Create();
        coSigned->Verify(ReadFile(message), false, VerifyFlag::SignatureOnly);
        // The collection counts from 1, so the loop includes Count.
        for (int i = 1; i <= coSigned->Signers()->Count(); ++i) {
            // A name missing from the map would give an empty line, and the comparison with the
            // box would then fail.
            expected << lines.value(
                As<ISigner2>(coSigned->Signers()->Item(i))->Certificate()->GetInfo(CertInfo::SubjectSimpleName));
        }
        dialogs_->ExpectConfirm(QStringLiteral("Assinatura atachada ao documento?"), true);
        dialogs_->ExpectOpenFile(message);
        dialogs_->ExpectProgress(QStringLiteral("Verificando a assinatura de \"contrato.pdf.p7s\"…"));
        dialogs_->ExpectInformation(QStringLiteral("Carimbo do tempo das assinaturas:\n") + expected.join(QLatin1Char('\n')));
        form_->VerificarsAssinaturaDeDocumento->trigger();
    }

    // On with no server, or no server that answers: an error box and no
    // file written.
    void noTimestampNoSignature_data() {
        QTest::addColumn<bool>("anyServer");
        QTest::newRow("no server in the list") << false;
        QTest::newRow("no server answers") << true;
    }
    // In both rows timestamps are on and the user answers all the questions before the command
    // fails, so a target path is known and could have been written.
    void noTimestampNoSignature() {
        QFETCH(bool, anyServer);
        commands::WriteTimestampChoice({true, anyServer ? QStringList{closed_->Url()} : QStringList{}});
        const QString document = Path(QStringLiteral("recibo.txt"));
        const QString message = Path(QStringLiteral("recibo.txt.p7s"));
        QVERIFY(WriteFile(document, "Recibo"));
        // The scratch folder is shared by the tests. A message left there from before would make
        // the last check fail for the wrong reason.
        QFile::remove(message);
        SelectPersonal(0);
        dialogs_->ExpectOpenFile(document);
        dialogs_->ExpectSaveFile(message);
        dialogs_->ExpectConfirm(QStringLiteral("Assinatura atachada ao documento?"), false);
        if (anyServer) {
            // With a server in the list the signing starts and the progress is shown before the
            // refusal. With an empty list the error comes without any progress, as the else branch
            // expects.
            dialogs_->ExpectProgress(QStringLiteral("Assinando \"recibo.txt\"…"));
            dialogs_->ExpectError(QStringLiteral("Nenhum servidor de carimbo do tempo deu um carimbo válido; nada foi "
                                                 "gravado. %1: conexão recusada.")
                                      .arg(closed_->Url()));
        } else {
            dialogs_->ExpectError(QStringLiteral("O carimbo do tempo está ligado, mas nenhum servidor foi indicado: "
                                                 "inclua um em \"Servidores de carimbo do tempo…\" ou desligue o "
                                                 "carimbo."));
        }
        form_->AssinarDocumento->trigger();
        QVERIFY(dialogs_->VerifyAllUsed());
        QVERIFY(!QFile::exists(message));
    }

    // Code too: the timestamp's box comes before the signer's dialog.
    void codeWithTimestamp() {
        commands::WriteTimestampChoice({true, {tsa_->Url()}});
        const QString script = Path(QStringLiteral("saudacao.vbs"));
        QVERIFY(WriteFile(script, codefiles::WriteScript()));
        // The command's filter is written in pairs parted by "|". The expected text goes through
        // the same conversion into Qt's form, so the test does not repeat its rules.
        const QString filter = QtFileFilter(QStringLiteral("EXE|*.exe|DLL|*.dll|OCX|*.ocx|VBS|*.vbs|CAB|*.cab|CAT|*.cat"));
        // Row 1 is the publisher, whose certificate carries the key usage for signing code.
        SelectPersonal(1);
        // Only one file is asked for: the script is signed in place, and the same path is then
        // opened for the verification.
        dialogs_->ExpectOpenFile(script, filter);
        dialogs_->ExpectProgress(QStringLiteral("Assinando \"saudacao.vbs\"…"));
        form_->AssinarCodigo->trigger();
        QVERIFY(dialogs_->VerifyAllUsed());

        dialogs_->ExpectOpenFile(script, filter);
        dialogs_->ExpectProgress(QStringLiteral("Verificando a assinatura de \"saudacao.vbs\"…"));
        dialogs_->ExpectInformation(QStringLiteral("Carimbo do tempo da assinatura de \"saudacao.vbs\": ") + kStamp +
                                    QLatin1Char('.'));
        form_->VerificarsAssinaturaDeCodigo->trigger();
        QVERIFY(dialogs_->VerifyAllUsed());
        // One entry and no more: signing shows no certificate, and the verification shows the
        // publisher's once. The list was emptied in init, so nothing from another test is counted.
        QCOMPARE(displayed_, QStringList{QStringLiteral("Editora")});
    }
};

QTEST_MAIN(TimestampFlowsTest)
#include "tst_timestamp_flows.moc"
