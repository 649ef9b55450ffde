// Loading the stores into their lists through the combo box, and the way
// back from a list position to its certificate, on real stores filled with
// the test PKI.

#include "ScriptedDialogs.h"
#include "Unit1.h"
#include "StoreCatalogue.h"

#include "ServiceEnvironment.h"
#include "StoreAdmin.h"
#include "StoreDatabase.h"
#include "ListLines.h"
#include "TestPki.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Makes a new self-signed certificate on each call, so the same name twice gives two different
// certificates. The DER bytes are returned for tests that later need the thumbprint. Adding to
// "Root" relies on the confirm hook that initTestCase installs.
QByteArray AddNamed(const QString& store, const QString& commonName) {
    const testpki::Issued issued = testpki::MakeRoot(commonName);
    certservice::AddToStore(store, issued.certificateDer);
    return issued.certificateDer;
}

using Subject = QList<QPair<QString, QString>>;

// Stands for whatever a list showed before. It is never the name of a certificate in these tests,
// so finding it means that the list was left alone.
const QString kOldLine = QStringLiteral("antigo");

}  // namespace

// Each test works on a database in its own temporary folder. The window reads it through the
// global paths of the service, so those paths, the folder and its permissions are state that
// cleanup has to put back in the right order.
class StoreListsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<TForm1> form_;

    QList<QListWidget*> Lists() const {
        return {form_->lstPessoal, form_->lstOutras, form_->lstIntermediarias, form_->lstRaiz};
    }

    // What the user does: chooses the item in the combo box.
    void Pick(int index) {
        // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
        // signal is sent by hand. Picking the same index twice thus loads twice, which the failure
        // tests below depend on.
        form_->cmbStores->setCurrentIndex(index);
        emit form_->cmbStores->activated(index);
    }

    void FillListsWithOldLines() {
        for (QListWidget* list : Lists()) {
            list->clear();
            list->addItem(kOldLine);
        }
    }

    // Lets other users read the store's folder, which the store refuses;
    // the next access opens the database afresh and sees it.
    void ExposeStoreFolder(bool exposed) {
        const QString data = certservice::CurrentPaths().dataFolder;
        // Exposed gives mode 705, private gives 700. The group never gets any rights, so the
        // rights of other users alone cause the refusal.
        QFile::setPermissions(data, exposed ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::ReadOther | QFile::ExeOther
                                            : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        certservice::SetPaths(certservice::CurrentPaths());
    }

    QString ExposedStoreMessage() const {
        // The path in the message is the cleaned one, without doubled separators or a trailing
        // slash, so the expected text is built in the same way.
        return QStringLiteral("O repositório de certificados em \"%1\" pode ser lido ou alterado por outros "
                              "usuários; corrija as permissões (chmod 700 na pasta, chmod 600 nos arquivos).")
            .arg(QDir::cleanPath(certservice::CurrentPaths().dataFolder));
    }

private slots:
    void initTestCase() {
        certservice::InitialiseOpenSsl();
        // Filling "Root" is a trust decision the tests take for the user.
        certservice::SetConfirmHook([](const QString&) { return true; });
    }

    void init() {
        // The environment variable can move the test data elsewhere; without it the system's
        // temporary folder is used. QTemporaryDir replaces the XXXXXX with a unique suffix.
        const QString scratch = qEnvironmentVariable("CHANCELA_TEST_SCRATCH", QDir::tempPath());
        folder_ = std::make_unique<QTemporaryDir>(scratch + QStringLiteral("/stores-XXXXXX"));
        QVERIFY(folder_->isValid());
        // Set before the window is made and before any certificate is added, so that no test
        // touches the user's own stores.
        certservice::SetPaths({folder_->filePath(QStringLiteral("data")),
                               folder_->filePath(QStringLiteral("config"))});
        dialogs_ = std::make_unique<ScriptedDialogs>();
        form_ = std::make_unique<TForm1>(*dialogs_);
    }

    void cleanup() {
        form_.reset();
        dialogs_.reset();
        // Must run while the paths still point to the test's folder. After the next line the same
        // call would change the permissions of the user's real data folder.
        ExposeStoreFolder(false);
        // The service is turned away from the temporary folder before the folder is deleted.
        certservice::SetPaths(certservice::DefaultPaths());
        folder_.reset();
    }

    void pickingAStoreLoadsOnlyItsListAndBringsItsTabForward_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("storeName");
        QTest::newRow("Pessoal") << 0 << "My";
        QTest::newRow("Outras Pessoas") << 1 << "AddressBook";
        QTest::newRow("Intermediárias") << 2 << "CA";
        QTest::newRow("Raiz") << 3 << "Root";
    }

    void pickingAStoreLoadsOnlyItsListAndBringsItsTabForward() {
        QFETCH(int, index);
        QFETCH(QString, storeName);
        // All four stores are filled, each with names that carry its own store name, so a list
        // loaded from the wrong store would show up in the text.
        for (const StoreCatalogueEntry& entry : StoreCatalogue()) {
            const QString name = entry.storeName.toString();
            AddNamed(name, name + QStringLiteral(" primeiro"));
            AddNamed(name, name + QStringLiteral(" segundo"));
        }
        FillListsWithOldLines();
        // Starts on a tab other than the one to be picked, otherwise the check of the tab in front
        // would prove nothing: for index 1 it starts on tab 0, for the others on tab 1.
        form_->PageControl->setCurrentIndex(index == 1 ? 0 : 1);

        Pick(index);

        const StoreCatalogueEntry& picked = *CatalogueEntryAt(index);
        QCOMPARE(picked.storeName.toString(), storeName);
        QCOMPARE(form_->PageControl->currentWidget(), (*form_).*(picked.tab));
        for (QListWidget* list : Lists()) {
            // The catalogue holds pointers to members of TForm1, which are resolved against this
            // window to find the one list that may change.
            if (list == (*form_).*(picked.list)) {
                QCOMPARE(Lines(list), (QStringList{storeName + QStringLiteral(" primeiro"),
                                                   storeName + QStringLiteral(" segundo")}));
            } else {
                QCOMPARE(Lines(list), QStringList{kOldLine});
            }
        }
        QVERIFY(dialogs_->AllShown().isEmpty());
    }

    void emptyStoreGivesEmptyListAndNoMessage() {
        FillListsWithOldLines();
        Pick(2);
        QCOMPARE(form_->PageControl->currentWidget(), form_->TabSheet3);
        // The old row is gone as well, so the empty store was really loaded and not just skipped.
        QCOMPARE(form_->lstIntermediarias->count(), 0);
        QVERIFY(dialogs_->AllShown().isEmpty());
    }

    void eachLineIsTheSimpleNameAsGiven_data() {
        QTest::addColumn<Subject>("subject");
        QTest::addColumn<QString>("line");
        // A certificate without a name must still take up a row. Leaving it out would shift the
        // later rows, and a position in the list would lead to the wrong certificate.
        QTest::newRow("no simple name: an empty line") << Subject{} << QString();
        QTest::newRow("Unicode kept, nothing replaced")
            << Subject{{"O", "Cartório Ação"}, {"CN", "João Conceição ✓ 日本"}}
            << "João Conceição ✓ 日本";
    }

    void eachLineIsTheSimpleNameAsGiven() {
        // The alias Subject is needed here: the comma inside the template type would split the
        // arguments of the QFETCH macro.
        QFETCH(Subject, subject);
        QFETCH(QString, line);
        testpki::CertificateProfile profile;
        profile.subject = subject;
        certservice::AddToStore(QStringLiteral("AddressBook"), testpki::Make(profile).certificateDer);
        // A second certificate after the one under test shows that the rows keep their places even
        // when the first line is empty.
        AddNamed(QStringLiteral("AddressBook"), QStringLiteral("Depois"));

        Pick(1);
        QCOMPARE(Lines(form_->lstOutras), (QStringList{line, QStringLiteral("Depois")}));
    }

    // The row's position, not its text, identifies the certificate. Rows 0 and 2 both read "Maria
    // Silva", yet each must give the thumbprint of the certificate added at that place.
    void sameSimpleNameTwiceLeadsEachLineToItsOwnCertificate() {
        const QString name = QStringLiteral("Maria Silva");
        const QList<QByteArray> added{AddNamed(QStringLiteral("AddressBook"), name),
                                      AddNamed(QStringLiteral("AddressBook"), QStringLiteral("Outro")),
                                      AddNamed(QStringLiteral("AddressBook"), name)};
        Pick(1);
        QCOMPARE(Lines(form_->lstOutras), (QStringList{name, QStringLiteral("Outro"), name}));

        for (int position = 0; position < added.size(); ++position) {
            const commands::SelectedCertificate selected = form_->CertificadoSelecionado(
                QStringLiteral("AddressBook"), certservice::StoreOpenMode::MaximumAllowed |
                                                   certservice::StoreOpenMode::ExistingOnly,
                position);
            QVERIFY(selected.store != nullptr);
            // The returned store is open and usable, and it holds all three certificates, not just
            // the selected one.
            QCOMPARE(selected.store->Certificates()->Count(), 3);
            QCOMPARE(selected.certificate->Thumbprint(), testpki::Thumbprint(added[position]));
        }
        // Read-only, as the signing commands open it.
        const commands::SelectedCertificate readOnly = form_->CertificadoSelecionado(
            QStringLiteral("AddressBook"), certservice::StoreOpenMode::ReadOnly, 2);
        QCOMPARE(readOnly.certificate->Thumbprint(), testpki::Thumbprint(added[2]));
    }

    void selectingFromAStoreThatDoesNotExistFails() {
        try {
            form_->CertificadoSelecionado(
                QStringLiteral("Nada"),
                certservice::StoreOpenMode::MaximumAllowed | certservice::StoreOpenMode::ExistingOnly, 0);
            // ExistingOnly forbids creating the store, so the call has to throw before position 0
            // is ever looked up. QFAIL catches the case where it returns normally.
            QFAIL("a store that does not exist must not open with mode 130");
        } catch (const certservice::CertServiceError& error) {
            QCOMPARE(error.message(), QStringLiteral("O repositório \"Nada\" não existe."));
        }
    }

    void failingOpenLeavesTheTabInFrontAndTheListAsItWas() {
        AddNamed(QStringLiteral("Root"), QStringLiteral("Raiz A"));
        Pick(3);
        QCOMPARE(Lines(form_->lstRaiz), QStringList{QStringLiteral("Raiz A")});
        // Added after the list was loaded, so the list and the store now differ. Were the failing
        // pick to load anything, "Raiz B" would appear.
        AddNamed(QStringLiteral("Root"), QStringLiteral("Raiz B"));
        form_->PageControl->setCurrentWidget(form_->TabSheet1);
        ExposeStoreFolder(true);

        // The failure reaches the error box once, with the service's text.
        dialogs_->ExpectError(ExposedStoreMessage());
        Pick(3);
        QVERIFY(dialogs_->VerifyAllUsed());
        QCOMPARE(dialogs_->Errors(), QStringList{ExposedStoreMessage()});
        // The tab comes forward even though the store cannot be opened; only the list keeps its
        // former content.
        QCOMPARE(form_->PageControl->currentWidget(), form_->TabSheet4);
        QCOMPARE(Lines(form_->lstRaiz), QStringList{QStringLiteral("Raiz A")});

        // The window goes on: once the folder is private again the store loads.
        ExposeStoreFolder(false);
        Pick(3);
        QCOMPARE(Lines(form_->lstRaiz), (QStringList{QStringLiteral("Raiz A"), QStringLiteral("Raiz B")}));
        // The count covers the whole test: the one error box, and nothing new from the pick that
        // worked.
        QCOMPARE(dialogs_->AllShown().size(), 1);
    }

    void failureOnTheWayLeavesTheListAsItWas() {
        AddNamed(QStringLiteral("AddressBook"), QStringLiteral("Ana"));
        const QByteArray bruno = AddNamed(QStringLiteral("AddressBook"), QStringLiteral("Bruno"));
        AddNamed(QStringLiteral("AddressBook"), QStringLiteral("Carla"));
        FillListsWithOldLines();
        // The second row as an older version kept it (no simple name beside
        // it), with its bytes damaged since: naming it needs them, and they
        // are refused.
        QVERIFY(storetest::RunSql(
            "UPDATE certificate SET simple_name = NULL, der = x'3003020101' WHERE simple_name = 'Bruno'"));
        // The message counts from 1: Bruno was added second and is "certificado 2", although his
        // row in the list would be 1. The thumbprint is that of the undamaged bytes, because the
        // update did not touch the stored one.
        const QString damaged =
            QStringLiteral("O certificado 2 do repositório \"AddressBook\" está danificado: seus dados não conferem "
                           "com a impressão digital %1 guardada com ele. Importe o certificado de novo para "
                           "repará-lo.")
                .arg(testpki::Thumbprint(bruno));

        dialogs_->ExpectError(damaged);
        Pick(1);
        QVERIFY(dialogs_->VerifyAllUsed());
        QCOMPARE(form_->PageControl->currentWidget(), form_->TabSheet2);
        // "Ana" comes before the damaged row, yet does not appear: the list is replaced only once
        // all names are known, never in part.
        QCOMPARE(Lines(form_->lstOutras), QStringList{kOldLine});

        // Imported again, it is listed in its place.
        certservice::AddToStore(QStringLiteral("AddressBook"), bruno);
        Pick(1);
        // Importing repairs the existing row instead of adding one at the end, so Bruno stays
        // between Ana and Carla.
        QCOMPARE(Lines(form_->lstOutras),
                 (QStringList{QStringLiteral("Ana"), QStringLiteral("Bruno"), QStringLiteral("Carla")}));
    }

    void noSelectionDoesNothingAtAll() {
        AddNamed(QStringLiteral("AddressBook"), QStringLiteral("Ana"));
        FillListsWithOldLines();
        form_->PageControl->setCurrentWidget(form_->TabSheet3);
        // Any store opened now would fail with an error box.
        ExposeStoreFolder(true);

        // A new window has nothing chosen in the combo. The handler is called directly below, and
        // it must return before it touches a tab, a list or a store.
        QCOMPARE(form_->cmbStores->currentIndex(), -1);
        form_->cmbStoresChange();

        QCOMPARE(form_->PageControl->currentWidget(), form_->TabSheet3);
        for (QListWidget* list : Lists()) {
            QCOMPARE(Lines(list), QStringList{kOldLine});
        }
        QVERIFY(dialogs_->AllShown().isEmpty());
    }
};

QTEST_MAIN(StoreListsTest)
#include "tst_store_lists.moc"
