// The details command on real stores: the text report compared byte for
// byte with golden files, the choice between the certificate dialog and the
// details window, and which store a double click opens.
//
// The fixture certificates are committed with their reports, so a report is
// compared with bytes a person has read. Run with CHANCELA_REGENERATE_FIXTURES=1
// to make them anew (and read the new reports before committing them).

#include "CertificateReport.h"
#include "ScriptedDialogs.h"
#include "TestFiles.h"
#include "Unit1.h"
#include "Unit2.h"

#include "ServiceEnvironment.h"
#include "StoreAdmin.h"
#include "TestPki.h"
#include "certificate/Certificate.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/x509v3.h>

#include <cstdlib>
#include <ctime>
#include <memory>

using namespace certservice;
using testfiles::ReadRequired;
using testfiles::WriteAll;

namespace {

const QString kFixtures = QStringLiteral(FIXTURES_DIR);

bool Regenerating() { return qEnvironmentVariableIntValue("CHANCELA_REGENERATE_FIXTURES") == 1; }

// The fixture certificates: one with every kind of name, both key usage
// sections and each named extended key usage plus an unknown one, with its
// private key; one with no extension and no simple name of its own; a root
// with basic constraints, name constraints and an extension no one knows.
struct Fixture {
    QByteArray certificate;
    QByteArray privateKey;  // empty: none stored
};

void MakeFixtures() {
    testpki::CertificateProfile rootProfile;
    rootProfile.subject = {{QStringLiteral("C"), QStringLiteral("PT")},
                        {QStringLiteral("O"), QStringLiteral("Chancela Teste")},
                        {QStringLiteral("CN"), QStringLiteral("Raiz de Relatório")}};
    rootProfile.isCa = true;
    rootProfile.pathLength = 1;
    rootProfile.keyUsage = KU_KEY_CERT_SIGN | KU_CRL_SIGN;
    rootProfile.permittedDns = {QStringLiteral("exemplo.pt")};
    // An OCTET STRING under a private arc no one has a printer for.
    rootProfile.extraExtensions = {{QStringLiteral("1.3.6.1.4.1.55555.1.1"),
                                 QByteArray::fromHex("0410000102030405060708090a0b0c0d0e0f")}};
    rootProfile.serial = 0x0102;
    const testpki::Issued root = testpki::Make(rootProfile);

    testpki::CertificateProfile signerProfile;
    signerProfile.subject = {{QStringLiteral("C"), QStringLiteral("PT")},
                          {QStringLiteral("O"), QStringLiteral("Chancela Teste")},
                          {QStringLiteral("CN"), QStringLiteral("Ana Assinante")},
                          {QStringLiteral("emailAddress"), QStringLiteral("ana@exemplo.pt")}};
    signerProfile.issuer = &root;
    signerProfile.key = testpki::KeyKind::Rsa2048;
    signerProfile.keyUsage = KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION;
    signerProfile.extendedKeyUsages = {QStringLiteral("1.3.6.1.5.5.7.3.1"), QStringLiteral("1.3.6.1.5.5.7.3.2"),
                                    QStringLiteral("1.3.6.1.5.5.7.3.3"), QStringLiteral("1.3.6.1.5.5.7.3.4"),
                                    QStringLiteral("1.3.6.1.4.1.311.20.2.2"),
                                    QStringLiteral("1.3.6.1.4.1.311.10.3.4"), QStringLiteral("1.2.3.4.5.6")};
    signerProfile.sanEmails = {QStringLiteral("ana.assinante@exemplo.pt")};
    signerProfile.sanDns = {QStringLiteral("ana.exemplo.pt")};
    signerProfile.sanUpns = {QStringLiteral("ana@exemplo.local")};
    signerProfile.serial = 0x8000000000000001ULL;
    const testpki::Issued signer = testpki::Make(signerProfile);

    testpki::CertificateProfile bareProfile;
    bareProfile.subject = {{QStringLiteral("O"), QStringLiteral("Organização Sem Nome")}};
    bareProfile.issuer = &root;
    bareProfile.isCa = std::nullopt;
    bareProfile.keyIdentifiers = false;
    bareProfile.serial = 7;
    const testpki::Issued bare = testpki::Make(bareProfile);

    // An e-CPF as ICP-Brasil issuers make them, and a directory name with
    // letters beyond ASCII.
    testpki::CertificateProfile eCpfProfile;
    eCpfProfile.subject = {{QStringLiteral("C"), QStringLiteral("BR")},
                           {QStringLiteral("O"), QStringLiteral("ICP-Brasil")},
                           {QStringLiteral("CN"), QStringLiteral("Bruna Conceição:12345678909")}};
    eCpfProfile.issuer = &root;
    eCpfProfile.keyUsage = KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION | KU_KEY_ENCIPHERMENT;
    eCpfProfile.extendedKeyUsages = {QStringLiteral("1.3.6.1.5.5.7.3.2"), QStringLiteral("1.3.6.1.5.5.7.3.4")};
    eCpfProfile.sanEmails = {QStringLiteral("bruna@exemplo.com.br")};
    eCpfProfile.sanOtherNames = {
        testpki::IcpBrasilField(QStringLiteral("2.16.76.1.3.1"),
                                testpki::IcpBrasilPerson(QStringLiteral("15031980"), QStringLiteral("12345678909"),
                                                         QStringLiteral("10987654321"), QStringLiteral("1234567"),
                                                         QStringLiteral("SSPSP"))),
        testpki::IcpBrasilField(QStringLiteral("2.16.76.1.3.6"), QByteArray(12, '0')),
        testpki::IcpBrasilField(QStringLiteral("2.16.76.1.3.5"),
                                testpki::IcpBrasilVoterCard(QStringLiteral("123456789012"), QStringLiteral("45"),
                                                            QStringLiteral("123"), QStringLiteral("SAO PAULOSP")))};
    eCpfProfile.sanDirectoryNames = {{{QStringLiteral("C"), QStringLiteral("BR")},
                                      {QStringLiteral("O"), QStringLiteral("Diretório Ção")},
                                      {QStringLiteral("CN"), QStringLiteral("Bruna Conceição")}}};
    eCpfProfile.configuredExtensions = {
        {QStringLiteral("crlDistributionPoints"), QStringLiteral("URI:http://crl.exemplo.com.br/raiz.crl")},
        {QStringLiteral("authorityInfoAccess"), QStringLiteral("caIssuers;URI:http://ac.exemplo.com.br/raiz.p7c")},
        {QStringLiteral("certificatePolicies"), QStringLiteral("2.16.76.1.2.1.51")}};
    eCpfProfile.serial = 0x0C0F;
    const testpki::Issued eCpf = testpki::Make(eCpfProfile);

    WriteAll(kFixtures + QStringLiteral("/ecpf.der"), eCpf.certificateDer);
    WriteAll(kFixtures + QStringLiteral("/raiz.der"), root.certificateDer);
    WriteAll(kFixtures + QStringLiteral("/assinante.der"), signer.certificateDer);
    WriteAll(kFixtures + QStringLiteral("/assinante.key.der"), signer.privateKeyDer);
    WriteAll(kFixtures + QStringLiteral("/sem-extensoes.der"), bare.certificateDer);
}

Fixture LoadFixture(const QString& name) {
    Fixture fixture;
    fixture.certificate = ReadRequired(kFixtures + QStringLiteral("/%1.der").arg(name));
    const QString key = kFixtures + QStringLiteral("/%1.key.der").arg(name);
    if (QFile::exists(key)) {
        fixture.privateKey = ReadRequired(key);
    }
    return fixture;
}

QString GoldenPath(const QString& name) { return kFixtures + QStringLiteral("/%1.txt").arg(name); }

}  // namespace

class CertificateDetailsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<TForm1> form_;
    QList<std::shared_ptr<const ICertificate2>> displayed_;

    // Fills the four stores: the signer (with its key) in "My", the bare one
    // and the e-CPF in "AddressBook", the root in "Root", and in "CA" the bare one again.
    void FillStores() {
        const Fixture signer = LoadFixture(QStringLiteral("assinante"));
        AddToStore(QStringLiteral("My"), signer.certificate, signer.privateKey);
        AddToStore(QStringLiteral("AddressBook"), LoadFixture(QStringLiteral("sem-extensoes")).certificate);
        AddToStore(QStringLiteral("AddressBook"), LoadFixture(QStringLiteral("ecpf")).certificate);
        AddToStore(QStringLiteral("Root"), LoadFixture(QStringLiteral("raiz")).certificate);
        AddToStore(QStringLiteral("CA"), LoadFixture(QStringLiteral("sem-extensoes")).certificate);
    }

    void LoadEveryList() {
        for (int index = 0; index < 4; ++index) {
            form_->cmbStores->setCurrentIndex(index);
            form_->cmbStoresChange();
        }
    }

    QListWidget* ListOfStore(const QString& storeName) const {
        if (storeName == QLatin1String("My")) return form_->lstPessoal;
        if (storeName == QLatin1String("AddressBook")) return form_->lstOutras;
        if (storeName == QLatin1String("CA")) return form_->lstIntermediarias;
        return form_->lstRaiz;
    }

    static void Select(QListWidget* list, int row) {
        list->setCurrentRow(row);
        QVERIFY(list->item(row)->isSelected());
    }

private slots:
    void initTestCase() {
        InitialiseOpenSsl();
        SetConfirmHook([](const QString&) { return true; });
        SetDisplayHook([this](const std::shared_ptr<const ICertificate2>& certificate) {
            displayed_.append(certificate);
        });
        if (Regenerating()) {
            MakeFixtures();
        }
    }

    void init() {
        const QString scratch = qEnvironmentVariable("CHANCELA_TEST_SCRATCH", QDir::tempPath());
        folder_ = std::make_unique<QTemporaryDir>(scratch + QStringLiteral("/details-XXXXXX"));
        QVERIFY(folder_->isValid());
        SetPaths({folder_->filePath(QStringLiteral("data")), folder_->filePath(QStringLiteral("config"))});
        dialogs_ = std::make_unique<ScriptedDialogs>();
        form_ = std::make_unique<TForm1>(*dialogs_);
        displayed_.clear();
        FillStores();
        LoadEveryList();
    }

    void cleanup() {
        form_.reset();
        dialogs_.reset();
        SetPaths(DefaultPaths());
        folder_.reset();
    }

    // "No" builds the report and shows it in the details window; the text is
    // the golden file to the byte, and the window shows the same lines.
    void reportMatchesGolden_data() {
        QTest::addColumn<QString>("storeName");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("golden");
        QTest::newRow("key usage, every EKU kind, all names, private key") << "My" << 0 << "assinante";
        QTest::newRow("no extension, no common name") << "AddressBook" << 0 << "sem-extensoes";
        QTest::newRow("root: constraints and an unknown extension") << "Root" << 0 << "raiz";
        QTest::newRow("e-CPF fields and a directory name with accents") << "AddressBook" << 1 << "ecpf";
    }
    void reportMatchesGolden() {
        QFETCH(QString, storeName);
        QFETCH(int, row);
        QFETCH(QString, golden);
        QListWidget* list = ListOfStore(storeName);
        Select(list, row);

        QString shownText;
        dialogs_->ExpectConfirm(QStringLiteral("Exibir no formato padrão?"), false);
        dialogs_->ExpectModal(QStringLiteral("Informações do certificado"), [&](QDialog& window) {
            shownText = window.findChild<QPlainTextEdit*>(QStringLiteral("memCertInfo"))->toPlainText();
        });
        form_->lstPessoalDblClick(list);
        QVERIFY(dialogs_->VerifyAllUsed());
        QVERIFY(displayed_.isEmpty());

        const auto selected = form_->CertificadoSelecionado(storeName, 130, row);
        const QByteArray report = commands::CertificateReport(selected.certificate).toUtf8();
        if (Regenerating()) {
            WriteAll(GoldenPath(golden), report);
        }
        QCOMPARE(report, ReadRequired(GoldenPath(golden)));
        QCOMPARE(shownText, QString::fromUtf8(ReadRequired(GoldenPath(golden))).replace(QStringLiteral("\r\n"),
                                                                                    QStringLiteral("\n")));
    }

    // A certificate that comes from no store has no extended properties: the
    // heading stands alone, straight before the key usage one.
    void certificateWithoutPropertiesGivesBareHeading() {
        const auto loose = Certificate::FromDer(LoadFixture(QStringLiteral("sem-extensoes")).certificate);
        const QString report = commands::CertificateReport(loose);
        QVERIFY(report.contains(QStringLiteral("EXTENSÕES:\r\n\r\nPROPRIEDADES ESTENDIDAS:\r\n\r\n"
                                               "USO DA CHAVE:\r\n\r\nUSO EXTENDIDO DA CHAVE:\r\n\r\n")));
        QVERIFY(report.endsWith(QStringLiteral("USO EXTENDIDO DA CHAVE:\r\n\r\n")));
        QVERIFY(report.contains(QStringLiteral("Chave privativa: Não\r\n\r\n")));
    }

    // "Yes" shows the certificate dialog with the selected certificate and
    // leaves the details window as it was.
    void yesShowsOnlyTheDialog() {
        form_->frmInfoCert->memCertInfo->setPlainText(QStringLiteral("anterior"));
        Select(form_->lstPessoal, 0);
        dialogs_->ExpectConfirm(QStringLiteral("Exibir no formato padrão?"), true);
        form_->lstPessoalDblClick(form_->lstPessoal);
        QVERIFY(dialogs_->VerifyAllUsed());
        QCOMPARE(displayed_.size(), 1);
        QCOMPARE(displayed_.first()->GetInfo(CertInfo::SubjectSimpleName), QStringLiteral("Ana Assinante"));
        QCOMPARE(form_->frmInfoCert->memCertInfo->toPlainText(), QStringLiteral("anterior"));
        QVERIFY(!form_->frmInfoCert->isVisible());
    }

    // Without a selection nothing is asked and nothing is shown.
    void noSelectionDoesNothing() {
        form_->lstPessoal->clearSelection();
        form_->lstPessoal->setCurrentRow(-1);
        form_->lstPessoalDblClick(form_->lstPessoal);
        QCOMPARE(dialogs_->AllShown().size(), 0);
        QVERIFY(displayed_.isEmpty());
    }

    // The list that raised the event names the store, whatever the combo box
    // and the tab in front show.
    void listNamesTheStore_data() {
        QTest::addColumn<QString>("storeName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Raiz while the combo shows Pessoal") << "Root" << "Raiz de Relatório";
        QTest::newRow("Intermediárias") << "CA" << "Organização Sem Nome";
        QTest::newRow("Outras Pessoas") << "AddressBook" << "Organização Sem Nome";
        QTest::newRow("Pessoal") << "My" << "Ana Assinante";
    }
    void listNamesTheStore() {
        QFETCH(QString, storeName);
        QFETCH(QString, expected);
        form_->cmbStores->setCurrentIndex(0);
        form_->PageControl->setCurrentIndex(1);
        QListWidget* list = ListOfStore(storeName);
        Select(list, 0);
        dialogs_->ExpectConfirm(QStringLiteral("Exibir no formato padrão?"), true);
        form_->lstPessoalDblClick(list);
        QVERIFY(dialogs_->VerifyAllUsed());
        QCOMPARE(displayed_.size(), 1);
        QCOMPARE(displayed_.first()->GetInfo(CertInfo::SubjectSimpleName), expected);
        QCOMPARE(form_->cmbStores->currentIndex(), 0);
        QCOMPARE(form_->PageControl->currentIndex(), 1);
    }

    // A store that cannot be opened ends the command before any question;
    // the error reaches the application-wide handler.
    void failingStoreAsksNothing() {
        Select(form_->lstRaiz, 0);
        QFile::setPermissions(CurrentPaths().dataFolder,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther);
        SetPaths(CurrentPaths());
        QVERIFY_THROWS_EXCEPTION(CertServiceError, form_->lstPessoalDblClick(form_->lstRaiz));
        QFile::setPermissions(CurrentPaths().dataFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(dialogs_->AllShown().size(), 0);
        QVERIFY(displayed_.isEmpty());
    }
};

int main(int argc, char** argv) {
    // Dates in the report are local; the goldens were made in UTC with the
    // "/" date separator.
    qputenv("TZ", "UTC");
    tzset();
    qputenv("LC_ALL", "C");
    QApplication application(argc, argv);
    CertificateDetailsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_certificate_details.moc"
