// "Importar", "Exportar", "Remover" and "Exportar repositório de
// certificados" driven through the window with the scripted user, on real
// stores: which store each command changes, which dialogs it shows in which
// order, the names of the files it writes, and what it reloads.

#include "ScriptedDialogs.h"
#include "StoreCatalogue.h"
#include "TestFiles.h"
#include "TestStores.h"
#include "Unit1.h"

#include "FileDialogs.h"
#include "ServiceEnvironment.h"
#include "StoreAdmin.h"
#include "ListLines.h"
#include "TestPki.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace certservice;
using testfiles::ReadAll;

using testpki::Thumbprint;

namespace {

// Every password prompt in these tests is checked against these two texts, on export and on import
// alike, so a change of wording in the window has to be made here too.
const QString kPasswordTitle = QStringLiteral("Senha");
const QString kPasswordLabel = QStringLiteral("Digite a senha do arquivo:");
// A row that no store can supply. A list that still shows it was not reloaded, and a list that
// lost it was.
const QString kOldLine = QStringLiteral("antigo");

}  // namespace

// The certificates are made once for the run, while stores, folder, script and window are new for
// each test. Tests therefore start with "Ana" in "My", "AddressBook" and "CA" and with an empty
// "Root", and may change stores freely.
class StoreChangesTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> files_;
    // The window is built on a reference to the scripted dialogs, so dialogs_ is declared before
    // form_ and outlives it when the members are destroyed in reverse order.
    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<TForm1> form_;
    testpki::Issued root_;
    testpki::Issued signer_;

    QString Path(const QString& name) const { return files_->filePath(name); }

    // Qt emits activated only when a user chooses an item, not on setCurrentIndex, so the signal
    // is emitted by hand. This also makes picking the item already shown count as a new choice.
    void Pick(int index) {
        form_->cmbStores->setCurrentIndex(index);
        emit form_->cmbStores->activated(index);
    }

    // The catalogue stores the list as a pointer to a member of TForm1, which is applied here to
    // the current window. The entry is dereferenced unchecked, so the index must be one of the
    // four tabs, 0 to 3.
    QListWidget* ListAt(int index) const { return (*form_).*(CatalogueEntryAt(index)->list); }

    void FillListsWithOldLines() {
        for (int index = 0; index < 4; ++index) {
            ListAt(index)->clear();
            ListAt(index)->addItem(kOldLine);
        }
    }

    // The list of a tab loaded and its first row selected, that tab in front.
    void SelectFirst(int index) {
        // The store has to be loaded before the row is set: setCurrentRow(0) on an empty list
        // selects nothing.
        Pick(index);
        ListAt(index)->setCurrentRow(0);
    }

    // Puts in the script the question the service asks before "Root" changes. The subject is the
    // full distinguished name, not the short name the lists show, and the thumbprint is computed
    // from the certificate's DER bytes, so the text is tied to this very certificate.
    void ExpectRootQuestion(const QByteArray& der, const QString& subject, bool add, bool answer) {
        const QString question =
            add ? QStringLiteral("Confiar no certificado abaixo como autoridade de certificação raiz e adicioná-lo "
                                 "ao repositório \"Root\"?")
                : QStringLiteral("Remover do repositório \"Root\" o certificado abaixo, que deixará de ser uma raiz "
                                 "confiável?");
        // The call to arg binds to the second literal only, before the +, so nothing in the
        // question's first part is taken for a placeholder.
        dialogs_->ExpectConfirm(question + QStringLiteral("\n\nRequerente: %1\nImpressão digital (SHA-1): %2")
                                               .arg(subject, Thumbprint(der)),
                                answer);
    }

private slots:
    void initTestCase() {
        InitialiseOpenSsl();
        // The root comes first because the signer's certificate is issued by it.
        root_ = testpki::MakeRoot(QStringLiteral("Raiz Teste"));
        signer_ = testpki::MakeSigner(QStringLiteral("Ana"), root_);
    }

    void init() {
        // The fresh stores come before everything else here: the window must not see the previous
        // test's stores, and the certificates added below must land in the new ones.
        storetest::UseFreshStores();
        files_ = std::make_unique<QTemporaryDir>(storetest::ScratchFolder() + QStringLiteral("/files-XXXXXX"));
        QVERIFY(files_->isValid());
        dialogs_ = std::make_unique<ScriptedDialogs>();
        // The lambda looks dialogs_ up at the moment of the question, so it works only while that
        // pointer is set; cleanup removes the hook before letting the dialogs go.
        form_ = std::make_unique<TForm1>(*dialogs_);
        // As the program does: the service's trust questions are the window's.
        SetConfirmHook([this](const QString& question) { return dialogs_->Confirm(question); });
        // Only the copy in "My" gets the private key, which the PFX export needs. "Root" is left
        // out, so the tests that import into it or export it know that it starts empty.
        AddToStore(QStringLiteral("My"), signer_.certificateDer, signer_.privateKeyDer);
        AddToStore(QStringLiteral("AddressBook"), signer_.certificateDer);
        AddToStore(QStringLiteral("CA"), signer_.certificateDer);
    }

    void cleanup() {
        QVERIFY(dialogs_->VerifyAllUsed());
        // The order matters: the hook would dereference a null dialogs_ if it were called later,
        // and the window still refers to the dialogs until it is gone itself.
        SetConfirmHook({});
        form_.reset();
        dialogs_.reset();
        files_.reset();
    }

    void exportOffersPfxOnlyFromPessoalAndAlwaysAppendsTheExtension_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("asksPassword");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("Pessoal: PFX with a password") << 0 << "*.PFX (*.pfx)" << true << "ana" << "ana.pfx";
        // The extension is added without looking at the name typed: "ana.pfx" gives "ana.pfx.pfx",
        // just as "ana" gives "ana.pfx".
        QTest::newRow("Pessoal: ana.pfx becomes ana.pfx.pfx")
            << 0 << "*.PFX (*.pfx)" << true << "ana.pfx" << "ana.pfx.pfx";
        QTest::newRow("Outras Pessoas: .cer, no password")
            << 1 << "*.CER (*.cer)" << false << "cert.cer" << "cert.cer.cer";
        QTest::newRow("Intermediárias: .cer, no password") << 2 << "*.CER (*.cer)" << false << "cert" << "cert.cer";
    }

    void exportOffersPfxOnlyFromPessoalAndAlwaysAppendsTheExtension() {
        QFETCH(int, tab);
        QFETCH(QString, filter);
        QFETCH(bool, asksPassword);
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        SelectFirst(tab);
        // No default extension for the picker: the command appends its own.
        dialogs_->ExpectSaveFile(Path(chosen), filter, QString());
        if (asksPassword) {
            dialogs_->ExpectPrompt(kPasswordTitle, kPasswordLabel, true, QStringLiteral("segredo"));
        }

        form_->btnExportar->click();

        QVERIFY(dialogs_->VerifyAllUsed());
        QVERIFY(dialogs_->Errors().isEmpty());
        const QByteArray bytes = ReadAll(Path(written));
        if (asksPassword) {
            // A DER sequence whose content takes a two-byte length starts with 30 82. A bare
            // certificate can start the same way, so the next check rules out that the certificate
            // alone was written under the PFX name.
            QVERIFY(bytes.startsWith("\x30\x82"));
            QVERIFY(bytes != signer_.certificateDer);
            // The file holds a private key, so only its owner may read and write it (mode 600). Qt
            // reports the rights of the current user as well as the owner's, hence both pairs of
            // flags.
            QCOMPARE(QFile::permissions(Path(written)), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                           QFile::WriteUser);
        } else {
            QCOMPARE(bytes, signer_.certificateDer);
        }
        // Nothing may be left under the name as typed: for "cert" only "cert.cer" may exist.
        QVERIFY(!QFile::exists(Path(chosen)) || chosen == written);
        // SaveDialog is shared with the store export, which expects an empty filter, so the
        // command has to clear its own one when it ends.
        QVERIFY(form_->SaveDialog->Filter.isEmpty());
    }

    void cancelledPfxPasswordWritesNothing() {
        SelectFirst(0);
        dialogs_->ExpectSaveFile(Path(QStringLiteral("ana")), QStringLiteral("*.PFX (*.pfx)"));
        // An empty optional plays the user's Cancel. The password comes after the file name, so a
        // path is already chosen when the export is given up.
        dialogs_->ExpectPrompt(kPasswordTitle, kPasswordLabel, true, std::nullopt);
        form_->btnExportar->click();
        QVERIFY(!QFile::exists(Path(QStringLiteral("ana.pfx"))));
        QVERIFY(form_->SaveDialog->Filter.isEmpty());
    }

    void exportWithNoSelectionShowsNothing() {
        Pick(1);
        // Qt keeps the current row apart from the selection, so both are cleared and no row is
        // left for the command to work on.
        ListAt(1)->clearSelection();
        ListAt(1)->setCurrentRow(-1);
        form_->btnExportar->click();
        QVERIFY(dialogs_->AllShown().isEmpty());
        QVERIFY(form_->SaveDialog->Filter.isEmpty());
    }

    void importGoesToTheTabInFrontAndReloadsTheCombosStore() {
        const QString file = Path(QStringLiteral("raiz.cer"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(root_.certificateDer);
        out.close();
        // Combo and tab are set apart on purpose: the tab in front ("Raiz") decides where the
        // certificate goes, the combo ("Pessoal") decides which list is loaded afterwards.
        Pick(0);
        FillListsWithOldLines();
        form_->PageControl->setCurrentWidget(form_->TabSheet4);  // "Raiz" in front, combo on "Pessoal"
        dialogs_->ExpectOpenFile(file, QString());
        // The password is asked even for a plain certificate, and cancelling it does not stop the
        // import: the question about "Root" still follows.
        dialogs_->ExpectPrompt(kPasswordTitle, kPasswordLabel, true, std::nullopt);
        ExpectRootQuestion(root_.certificateDer, QStringLiteral("CN=Raiz Teste, O=Chancela Teste, C=BR"), true, true);

        form_->btnImportar->click();

        QCOMPARE(storetest::Names(QStringLiteral("Root")), QStringList{QStringLiteral("Raiz Teste")});
        QCOMPARE(form_->PageControl->currentWidget(), form_->TabSheet1);
        QCOMPARE(Lines(form_->lstPessoal), QStringList{QStringLiteral("Ana")});
        // "Root" has gained a certificate, yet its list keeps the old row, because only the
        // combo's store was loaded again.
        QCOMPARE(Lines(form_->lstRaiz), QStringList{kOldLine});
    }

    void cancelledImportStillReloads() {
        Pick(2);
        FillListsWithOldLines();
        dialogs_->ExpectOpenFile(std::nullopt);
        form_->btnImportar->click();
        // The old row has given way to "Ana", which shows that the list was loaded although no
        // file was chosen.
        QCOMPARE(Lines(form_->lstIntermediarias), QStringList{QStringLiteral("Ana")});
    }

    void failedImportShowsTheErrorAndReloadsNothing() {
        const QString file = Path(QStringLiteral("nota.txt"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("não é certificado\n");
        out.close();
        Pick(1);
        FillListsWithOldLines();
        dialogs_->ExpectOpenFile(file);
        // The password is asked before the content is judged, so even a text file gets this far
        // before the error box.
        dialogs_->ExpectPrompt(kPasswordTitle, kPasswordLabel, true, QStringLiteral("qualquer"));
        dialogs_->ExpectError(QStringLiteral("O arquivo \"%1\" não é um certificado, um pacote PKCS #7, um arquivo "
                                             "PFX nem um repositório serializado.")
                                  .arg(file));
        form_->btnImportar->click();
        QCOMPARE(Lines(form_->lstOutras), QStringList{kOldLine});
    }

    void removeTakesTheSelectedCertificateWithoutAQuestion() {
        // Added after "Ana", the root certificate takes the second row. SelectFirst then picks
        // "Ana", and only "Raiz Teste" remains in store and list.
        AddToStore(QStringLiteral("AddressBook"), root_.certificateDer);
        SelectFirst(1);
        form_->btnRemover->click();
        QVERIFY(dialogs_->AllShown().isEmpty());
        QCOMPARE(storetest::Names(QStringLiteral("AddressBook")), QStringList{QStringLiteral("Raiz Teste")});
        QCOMPARE(Lines(form_->lstOutras), QStringList{QStringLiteral("Raiz Teste")});
    }

    void removeFromRootAsksTheServicesQuestion_data() {
        QTest::addColumn<bool>("answer");
        QTest::newRow("confirmed") << true;
        QTest::newRow("refused") << false;
    }

    void removeFromRootAsksTheServicesQuestion() {
        QFETCH(bool, answer);
        AddToStore(QStringLiteral("Root"), root_.certificateDer);
        SelectFirst(3);
        ExpectRootQuestion(root_.certificateDer, QStringLiteral("CN=Raiz Teste, O=Chancela Teste, C=BR"), false, answer);
        form_->btnRemover->click();
        QCOMPARE(storetest::Names(QStringLiteral("Root")),
                 answer ? QStringList{} : QStringList{QStringLiteral("Raiz Teste")});
        // Holds for both answers: after a refusal the list still shows the certificate, after a
        // confirmation it is empty.
        QCOMPARE(Lines(form_->lstRaiz), storetest::Names(QStringLiteral("Root")));
    }

    void removeWithNoSelectionDoesNothing() {
        Pick(1);
        // Clearing a list drops its current row, and adding an item does not select it, so
        // "antigo" is there but not chosen.
        FillListsWithOldLines();
        form_->btnRemover->click();
        QVERIFY(dialogs_->AllShown().isEmpty());
        QCOMPARE(storetest::Names(QStringLiteral("AddressBook")), QStringList{QStringLiteral("Ana")});
        QCOMPARE(Lines(form_->lstOutras), QStringList{kOldLine});
    }

    void storeExportAsksBothQuestionsAndAppendsP7b_data() {
        QTest::addColumn<bool>("pkcs7");
        QTest::addColumn<bool>("base64");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("PKCS #7, Base64") << true << true << "lista" << "lista.p7b";
        QTest::newRow("PKCS #7, binary") << true << false << "lista.p7b" << "lista.p7b.p7b";
        // The extension does not follow the format: a serialized store is named .p7b as well.
        QTest::newRow("serialized store, Base64") << false << true << "lista" << "lista.p7b";
        QTest::newRow("serialized store, binary") << false << false << "lista" << "lista.p7b";
    }

    void storeExportAsksBothQuestionsAndAppendsP7b() {
        QFETCH(bool, pkcs7);
        QFETCH(bool, base64);
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        // A certificate export first, as a user would: it leaves the dialog
        // with no filter and no extension of its own for this command.
        SelectFirst(1);
        dialogs_->ExpectSaveFile(Path(QStringLiteral("antes")), QStringLiteral("*.CER (*.cer)"), QString());
        form_->btnExportar->click();
        AddToStore(QStringLiteral("CA"), root_.certificateDer);
        // The combo still stands on "AddressBook" from SelectFirst(1). The tab in front is what
        // makes "CA" the exported store, now with two certificates.
        form_->PageControl->setCurrentWidget(form_->TabSheet3);
        dialogs_->ExpectSaveFile(Path(chosen), QString(), QString());
        dialogs_->ExpectConfirm(QStringLiteral("Salvar como PKCS#7?"), pkcs7);
        dialogs_->ExpectConfirm(QStringLiteral("Salvar como Base64?"), base64);

        form_->ExportarRepositrioDeCertificados->trigger();

        QVERIFY(dialogs_->Errors().isEmpty());
        const QByteArray bytes = ReadAll(Path(written));
        // The expected bytes come straight from the service in binary form, and the Base64 rows
        // are decoded before being compared with them.
        const QByteArray binary = storetest::OpenStore(QStringLiteral("CA"))->Export(
            pkcs7 ? StoreExportFormat::Pkcs7 : StoreExportFormat::SerializedStore, Encoding::Binary);
        if (base64) {
            QVERIFY(bytes.endsWith("\r\n"));
            QVERIFY(!bytes.contains("\r\n\r\n"));
            QCOMPARE(QByteArray(bytes).replace("\r\n", "").size() + bytes.count("\r\n") * 2, bytes.size());
            // fromBase64 skips characters outside its alphabet by default, so the line breaks need
            // not be removed first.
            QCOMPARE(QByteArray::fromBase64(bytes), binary);
        } else {
            QCOMPARE(bytes, binary);
        }
    }

    void emptyStoreExportsWithoutAMessage() {
        form_->PageControl->setCurrentWidget(form_->TabSheet4);
        dialogs_->ExpectSaveFile(Path(QStringLiteral("vazio")));
        dialogs_->ExpectConfirm(QStringLiteral("Salvar como PKCS#7?"), false);
        dialogs_->ExpectConfirm(QStringLiteral("Salvar como Base64?"), false);
        form_->ExportarRepositrioDeCertificados->trigger();
        // The explicit length 8 is needed because the literal starts with NUL bytes, where a plain
        // conversion would stop at once. With the 12 zero bytes the whole file is 20 bytes long.
        QCOMPARE(ReadAll(Path(QStringLiteral("vazio.p7b"))), QByteArray("\0\0\0\0CERT", 8) + QByteArray(12, '\0'));
    }

    void cancelledStoreExportAsksNothingMore() {
        dialogs_->ExpectSaveFile(std::nullopt);
        form_->ExportarRepositrioDeCertificados->trigger();
        // The single dialog is the file picker itself: neither the PKCS #7 nor the Base64 question
        // follows a cancel.
        QCOMPARE(dialogs_->AllShown().size(), 1);
    }
};

QTEST_MAIN(StoreChangesTest)
#include "tst_store_changes.moc"
