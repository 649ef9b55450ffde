// The certificate dialog of Display() over real certificates, stores and
// chains: a signer with a trusted chain and a key, one under a root that is not
// trusted, one that has expired. The clock is fixed inside every validity.

#include "CertificateDialog.h"
#include "CertificateDialogHook.h"
#include "ServiceEnvironment.h"
#include "StoreAdmin.h"
#include "TestPki.h"
#include "TestStores.h"
#include "certificate/Certificate.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <openssl/x509v3.h>

using namespace certservice;

// QTest data columns and QFETCH look a column's type up as a metatype, so both types used that way
// are declared here. The macro must stand at global scope, outside the unnamed namespace, and
// before the first column that uses it.
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(testpki::KeyKind)

namespace {

// Each name serves twice: it becomes the common name of an issued certificate, and it is later the
// key for FindInStore and the text expected in the dialog. The accented letters carry non-ASCII
// text through the certificate and back to the labels.
const QString kRootName = QStringLiteral("Autoridade Raiz Chancela");
const QString kIntermediateName = QStringLiteral("Autoridade Intermediária Chancela");
const QString kSignerName = QStringLiteral("Ana Luísa Gonçalves");
const QString kUntrustedRootName = QStringLiteral("Raiz Desconhecida");
const QString kUntrustedName = QStringLiteral("Bruno Araújo");
const QString kExpiredName = QStringLiteral("Carla Simões");

// Scans a store of the current user and returns the first certificate whose simple subject name
// matches exactly, or nullptr if none does. Two certificates with the same name in one store would
// make the later one unreachable here.
std::shared_ptr<ICertificate2> FindInStore(const QString& storeName, const QString& simpleName) {
    auto store = CoStore::Create();
    store->Open(StoreLocation::CurrentUser, storeName, StoreOpenMode::ReadOnly);
    const auto certificates = store->Certificates();
    // The collection counts from 1, so the loop runs up to and including Count().
    for (int index = 1; index <= certificates->Count(); ++index) {
        auto certificate = As<ICertificate2>(certificates->Item(index));
        if (certificate->GetInfo(CertInfo::SubjectSimpleName) == simpleName) {
            return certificate;
        }
    }
    return nullptr;
}

// The expected day is that of the machine's time zone, not of UTC: 1 June 2030 at 23:30 UTC reads
// 02/06/2030 in a zone two hours ahead.
QString ShortDate(const QDateTime& date) {
    return date.toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
}

// Finds a descendant at any depth by its object name and type. The result is nullptr if the name
// is absent or belongs to another widget class, which the tests use to detect optional labels.
// Renaming an object in the dialog therefore breaks the tests that look for it.
template <class Widget>
Widget* Child(const QWidget& parent, const char* name) {
    return parent.findChild<Widget*>(QString::fromLatin1(name));
}

// Collects one column in display order, so list positions equal row numbers. Nested items are not
// visited.
QStringList TopLevelTexts(const QTreeWidget& tree, int column) {
    QStringList texts;
    for (int row = 0; row < tree.topLevelItemCount(); ++row) {
        texts.append(tree.topLevelItem(row)->text(column));
    }
    return texts;
}

// The path from the root down: each position is the only child of its issuer.
QList<QTreeWidgetItem*> PathItems(const QTreeWidget& tree) {
    // An empty tree has no item 0 and gives an empty list. A tree of root, intermediate and signer
    // gives three items, with the signer last because it has no child.
    QList<QTreeWidgetItem*> items;
    for (QTreeWidgetItem* item = tree.topLevelItem(0); item != nullptr;
         item = item->childCount() > 0 ? item->child(0) : nullptr) {
        items.append(item);
    }
    return items;
}

// A modal window other than the one awaited would block the test: close it.
void CloseUnexpectedModal() {
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr) {
        modal->close();
    }
}

}  // namespace

// Drives the dialog through its widgets and compares the texts they show. QTest runs initTestCase
// first and cleanupTestCase last, and calls a slot ending in _data to supply the rows for the test
// of the same name. The tests share the stores filled at the start and only read them;
// certificates needed by a single test are built from DER and never stored.
class tst_CertificateDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void generalPageNamesTheCertificate_data();
    void generalPageNamesTheCertificate();
    void generalPageListsPurposes_data();
    void generalPageListsPurposes();
    void detailsPageListsEveryFieldAndExtension();
    void detailsPageDescribesTheKey_data();
    void detailsPageDescribesTheKey();
    void detailsPageShowsDecodedAlternativeNames();
    void pathPageShowsTheChainRootFirst_data();
    void pathPageShowsTheChainRootFirst();
    void pathPageOpensAnIssuerInADialogOfItsOwn();
    void displayShowsTheDialogModally();
    void writesScreenshotsWhenAsked();

private:
    testpki::Issued root_;
    // Kept for the whole run because later tests issue their own certificates from it. A profile
    // refers to its issuer by pointer, so this object must exist whenever Make is called with it.
    testpki::Issued intermediate_;
};

void tst_CertificateDialog::initTestCase() {
    // Comes before every AddToStore below, so that the tests find only the certificates added
    // here.
    storetest::UseFreshStores();
    // With a fixed clock the results do not depend on the day of the run: the default validity is
    // current on 1 June 2030, while the expired profile's dates give an invalid period.
    SetClock([] { return QDateTime(QDate(2030, 6, 1), QTime(12, 0), Qt::UTC); });
    // Any confirmation asked through this hook is answered with yes, so no prompt waits for a
    // user.
    SetConfirmHook([](const QString&) { return true; });

    root_ = testpki::MakeRoot(kRootName, testpki::KeyKind::Rsa2048);
    // No key kind is passed, so the default applies. The details page test relies on that being an
    // EC key, as it expects the signer's signature algorithm to read ecdsa-with-SHA256 although
    // the signer's own key is RSA.
    intermediate_ = testpki::MakeIntermediate(kIntermediateName, root_);
    testpki::CertificateProfile signer;
    // The order matters: the attributes go in as C, O, CN, emailAddress, and the details page is
    // expected to show them in reverse, starting with the address.
    signer.subject = {{QStringLiteral("C"), QStringLiteral("BR")},
                      {QStringLiteral("O"), QStringLiteral("Chancela Demonstração")},
                      {QStringLiteral("CN"), kSignerName},
                      {QStringLiteral("emailAddress"), QStringLiteral("ana@exemplo.com.br")}};
    signer.key = testpki::KeyKind::Rsa2048;
    signer.issuer = &intermediate_;
    // Key usage, extended key usage and the alternative name below each add an extension, which
    // the details page test counts on when it asks for at least five.
    signer.keyUsage = KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION | KU_KEY_ENCIPHERMENT;
    signer.extendedKeyUsages = {QStringLiteral("1.3.6.1.5.5.7.3.4"),
                                QStringLiteral("1.3.6.1.5.5.7.3.2")};
    signer.sanEmails = {QStringLiteral("ana@exemplo.com.br")};
    const testpki::Issued signerIssued = testpki::Make(signer);

    // The store decides the role: Root makes the first certificate a trusted anchor, CA only
    // offers the intermediate for chain building. The signer alone is stored with its private key,
    // so it alone should get the key note.
    AddToStore(QStringLiteral("Root"), root_.certificateDer);
    AddToStore(QStringLiteral("CA"), intermediate_.certificateDer);
    AddToStore(QStringLiteral("My"), signerIssued.certificateDer, signerIssued.privateKeyDer);

    // A self-signed root that only sits among the intermediates: found, not
    // trusted.
    const testpki::Issued untrustedRoot = testpki::MakeRoot(kUntrustedRootName);
    AddToStore(QStringLiteral("CA"), untrustedRoot.certificateDer);
    AddToStore(QStringLiteral("AddressBook"),
               testpki::MakeSigner(kUntrustedName, untrustedRoot).certificateDer);

    // Issued under the trusted intermediate, so the dates are the only thing wrong with the chain
    // and the expected warning names no second problem.
    testpki::CertificateProfile expired;
    expired.subject = {{QStringLiteral("CN"), kExpiredName}};
    expired.issuer = &intermediate_;
    expired.keyUsage = KU_DIGITAL_SIGNATURE;
    expired.notBefore = testpki::ExpiredNotBefore();
    expired.notAfter = testpki::ExpiredNotAfter();
    AddToStore(QStringLiteral("AddressBook"), testpki::Make(expired).certificateDer);
}

void tst_CertificateDialog::cleanupTestCase() {
    // The hooks and the clock are set outside this object and would outlive it. Passing empty
    // functions drops the lambdas given in initTestCase and the display hook that showing the
    // dialog through Display() needs.
    SetDisplayHook({});
    SetConfirmHook({});
    SetClock({});
}

void tst_CertificateDialog::generalPageNamesTheCertificate_data() {
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("issuer");
    QTest::addColumn<QDateTime>("validFrom");
    QTest::addColumn<QDateTime>("validTo");
    QTest::addColumn<bool>("hasKey");
    QTest::addColumn<QString>("problem");  // empty: no warning

    // The rows cover both optional labels: this one has the key note and no warning, the next two
    // have a warning and no key note. The expected dates come from the testpki functions, not from
    // the certificate under test.
    QTest::newRow("trusted chain, own key")
        << "My" << kSignerName << kIntermediateName << testpki::DefaultNotBefore()
        << testpki::DefaultNotAfter() << true << QString();
    QTest::newRow("untrusted root, no key")
        << "AddressBook" << kUntrustedName << kUntrustedRootName << testpki::DefaultNotBefore()
        << testpki::DefaultNotAfter() << false
        << QStringLiteral("Não foi possível verificar este certificado: Raiz não confiável.");
    QTest::newRow("expired, no key")
        << "AddressBook" << kExpiredName << kIntermediateName << testpki::ExpiredNotBefore()
        << testpki::ExpiredNotAfter() << false
        << QStringLiteral("Não foi possível verificar este certificado: Período inválido.");
}

void tst_CertificateDialog::generalPageNamesTheCertificate() {
    QFETCH(QString, store);
    QFETCH(QString, subject);
    QFETCH(QString, issuer);
    QFETCH(QDateTime, validFrom);
    QFETCH(QDateTime, validTo);
    QFETCH(bool, hasKey);
    QFETCH(QString, problem);

    const auto certificate = FindInStore(store, subject);
    // A failed lookup ends the test here, before the dialog is built on a null certificate.
    QVERIFY(certificate);
    CertificateDialog dialog(certificate);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Certificado"));
    // The tests address pages by index: 0 is general, 1 details, 2 certification path. Reordering
    // the tabs means changing these numbers too.
    const QWidget& page = *dialog.tabs()->widget(0);
    QCOMPARE(dialog.tabs()->tabText(0), QStringLiteral("Geral"));

    QCOMPARE(Child<QLabel>(page, "issuedTo")->text(), subject);
    QCOMPARE(Child<QLabel>(page, "issuedBy")->text(), issuer);
    QCOMPARE(Child<QLabel>(page, "validity")->text(),
             QStringLiteral("Válido de %1 até %2").arg(ShortDate(validFrom), ShortDate(validTo)));

    const QLabel* keyNote = Child<QLabel>(page, "privateKeyNote");
    // The label must not exist at all without a key; a hidden or empty one would still be found by
    // name and fail this comparison.
    QCOMPARE(keyNote != nullptr, hasKey);
    if (keyNote != nullptr) {
        QCOMPARE(keyNote->text(),
                 QStringLiteral("Você tem uma chave privada que corresponde a este certificado."));
    }

    const QLabel* warning = Child<QLabel>(page, "chainProblem");
    // Here a missing label and an empty one count alike as no problem, unlike the key note above.
    QCOMPARE(warning != nullptr ? warning->text() : QString(), problem);
}

void tst_CertificateDialog::generalPageListsPurposes_data() {
    QTest::addColumn<std::optional<int>>("keyUsage");
    QTest::addColumn<QStringList>("extendedKeyUsages");
    QTest::addColumn<QString>("purposes");

    // The digital signature bit is set but must not be listed, since the extended usages take
    // precedence. They appear in the order given, and 1.2.3.4.5, which has no known name, falls
    // back to a general text with the identifier in brackets.
    QTest::newRow("extended key usages win over key usage")
        << std::optional<int>(KU_DIGITAL_SIGNATURE)
        << QStringList{QStringLiteral("1.3.6.1.5.5.7.3.1"), QStringLiteral("1.3.6.1.5.5.7.3.3"),
                       QStringLiteral("1.3.6.1.5.5.7.3.8"), QStringLiteral("1.2.3.4.5")}
        << QStringLiteral("•  Autenticação de servidor\n•  Assinatura de código\n"
                          "•  Carimbo do tempo\n•  Outra finalidade (1.2.3.4.5)");
    // With no extended usages the set bits are named one per line, following their order in the
    // key usage extension: bits 0, 1 and 4.
    QTest::newRow("key usage alone")
        << std::optional<int>(KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION | KU_KEY_AGREEMENT)
        << QStringList()
        << QStringLiteral("•  Assinatura digital\n•  Não repúdio\n•  Acordo de chaves");
    // An empty optional and an empty list leave the certificate without any restriction, which is
    // shown as one line for all purposes.
    QTest::newRow("neither: every purpose")
        << std::optional<int>() << QStringList() << QStringLiteral("•  Todas as finalidades");
}

void tst_CertificateDialog::generalPageListsPurposes() {
    QFETCH(std::optional<int>, keyUsage);
    QFETCH(QStringList, extendedKeyUsages);
    QFETCH(QString, purposes);

    testpki::CertificateProfile profile;
    profile.subject = {{QStringLiteral("CN"), QStringLiteral("Finalidades")}};
    profile.issuer = &intermediate_;
    profile.keyUsage = keyUsage;
    profile.extendedKeyUsages = extendedKeyUsages;
    CertificateDialog dialog(Certificate::FromDer(testpki::Make(profile).certificateDer));
    QCOMPARE(Child<QLabel>(*dialog.tabs()->widget(0), "purposes")->text(), purposes);
}

// Builds the expected rows as eight fixed fields, then one row per extension in the certificate's
// own order, then the thumbprint. Comparing the whole list catches missing, extra and misplaced
// rows at once.
void tst_CertificateDialog::detailsPageListsEveryFieldAndExtension() {
    const auto certificate = FindInStore(QStringLiteral("My"), kSignerName);
    QVERIFY(certificate);
    CertificateDialog dialog(certificate);
    QCOMPARE(dialog.tabs()->tabText(1), QStringLiteral("Detalhes"));
    const QWidget& page = *dialog.tabs()->widget(1);
    auto* fields = Child<QTreeWidget>(page, "fields");
    auto* fieldValue = Child<QPlainTextEdit>(page, "fieldValue");
    QVERIFY(fields && fieldValue);
    QCOMPARE(fields->headerItem()->text(0), QStringLiteral("Campo"));
    QCOMPARE(fields->headerItem()->text(1), QStringLiteral("Valor"));

    QStringList expectedNames{QStringLiteral("Versão"),
                              QStringLiteral("Número de série"),
                              QStringLiteral("Algoritmo de assinatura"),
                              QStringLiteral("Emissor"),
                              QStringLiteral("Válido a partir de"),
                              QStringLiteral("Válido até"),
                              QStringLiteral("Assunto"),
                              QStringLiteral("Chave pública")};
    // Taken before the extension names are appended, so it is 8, the row just after the fixed
    // fields.
    const int firstExtensionRow = static_cast<int>(expectedNames.size());
    const auto extensions = certificate->Extensions();
    QVERIFY(extensions->Count() >= 5);  // basic constraints, key usage, EKU, SAN, key ids
    for (int index = 1; index <= extensions->Count(); ++index) {
        expectedNames.append(As<IExtension>(extensions->Item(index))->OID()->FriendlyName());
    }
    expectedNames.append(QStringLiteral("Impressão digital (SHA-1)"));
    QCOMPARE(TopLevelTexts(*fields, 0), expectedNames);

    const QStringList values = TopLevelTexts(*fields, 1);
    QCOMPARE(values.at(0), QStringLiteral("V3"));
    QCOMPARE(values.at(1), certificate->SerialNumber());
    QCOMPARE(values.at(2), QStringLiteral("ecdsa-with-SHA256"));  // the intermediate's key
    QCOMPARE(values.at(3), QStringLiteral("CN = %1, O = Chancela Teste, C = BR").arg(kIntermediateName));
    // The display runs from the last attribute to the first and shortens emailAddress to E.
    QCOMPARE(values.at(6),
             QStringLiteral("E = ana@exemplo.com.br, CN = %1, O = Chancela Demonstração, C = BR").arg(kSignerName));
    // The thumbprint follows the extensions, so its row number varies with their count and it is
    // read as the last value.
    QCOMPARE(values.last(), certificate->Thumbprint());

    // Selecting a row shows its whole value; a name has one attribute a line.
    fields->setCurrentItem(fields->topLevelItem(6));
    QCOMPARE(fieldValue->toPlainText(),
             QStringLiteral("E = ana@exemplo.com.br\nCN = %1\nO = Chancela Demonstração\nC = BR").arg(kSignerName));

    int criticalRows = 0;
    for (int index = 1; index <= extensions->Count(); ++index) {
        const auto extension = As<IExtension>(extensions->Item(index));
        // Extensions count from 1 and rows from 0: extension 1 is in row 8 + 1 - 1 = 8.
        QTreeWidgetItem* row = fields->topLevelItem(firstExtensionRow + index - 1);
        const QString name = extension->OID()->FriendlyName();
        criticalRows += extension->IsCritical() ? 1 : 0;
        QCOMPARE(row->toolTip(0),
                 extension->IsCritical() ? QStringLiteral("Extensão crítica") : QString());
        // The list keeps every extension on a single line; the line breaks belong to the box below
        // it.
        QVERIFY2(!row->text(1).contains(QLatin1Char('\n')), qPrintable(name));
        fields->setCurrentItem(row);
        // Format(true) may separate lines with CR LF, while the text box returns plain LF, so the
        // endings are made equal before comparing.
        QCOMPARE(fieldValue->toPlainText(),
                 extension->EncodedData()->Format(true).replace(QLatin1String("\r\n"),
                                                                QLatin1String("\n")));
    }
    QCOMPARE(criticalRows, 1);  // the key usage
}

void tst_CertificateDialog::detailsPageDescribesTheKey_data() {
    QTest::addColumn<testpki::KeyKind>("key");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("detail");

    // The detail column holds only the beginning of the expected text, because the bytes that
    // follow depend on the key.
    QTest::newRow("RSA") << testpki::KeyKind::Rsa2048 << QStringLiteral("RSA (2048 bits)")
                         << QStringLiteral("RSA (2048 bits)\n\n30 82 01 0A 02 82 01 01");
    QTest::newRow("EC") << testpki::KeyKind::EcP256 << QStringLiteral("ECC (256 bits)")
                        << QStringLiteral("ECC (256 bits)\nCurva: prime256v1\n\n04 ");
}

void tst_CertificateDialog::detailsPageDescribesTheKey() {
    QFETCH(testpki::KeyKind, key);
    QFETCH(QString, summary);
    QFETCH(QString, detail);

    const auto certificate =
        Certificate::FromDer(testpki::MakeSigner(QStringLiteral("Chave"), intermediate_, key).certificateDer);
    CertificateDialog dialog(certificate);
    auto* fields = Child<QTreeWidget>(*dialog.tabs()->widget(1), "fields");
    // The row is found by its name, not its number, and the size check makes sure that exactly one
    // row carries it before first() is used.
    const auto rows = fields->findItems(QStringLiteral("Chave pública"), Qt::MatchExactly, 0);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first()->text(1), summary);
    fields->setCurrentItem(rows.first());
    const QString shown = Child<QPlainTextEdit>(*dialog.tabs()->widget(1), "fieldValue")->toPlainText();
    // Compares the prefix only and prints the whole text shown if it does not match.
    QVERIFY2(shown.startsWith(detail), qPrintable(shown));
}

// The details page shows the report's texts: an e-CPF's identity fields
// decoded and labelled, a directory name in its own letters, no escapes.
void tst_CertificateDialog::detailsPageShowsDecodedAlternativeNames() {
    testpki::CertificateProfile profile;
    profile.subject = {{QStringLiteral("CN"), QStringLiteral("Bruna Conceição")}};
    profile.issuer = &intermediate_;
    // The birth date 15031980 must come out as 15/03/1980 and the number 12345678909 as
    // 123.456.789-09. The three fields left empty must not appear, not even as labels.
    profile.sanOtherNames = {testpki::IcpBrasilField(
        QStringLiteral("2.16.76.1.3.1"),
        testpki::IcpBrasilPerson(QStringLiteral("15031980"), QStringLiteral("12345678909"), {}, {}, {}))};
    profile.sanDirectoryNames = {{{QStringLiteral("O"), QStringLiteral("Diretório Ção")}}};
    const auto certificate = Certificate::FromDer(testpki::Make(profile).certificateDer);
    CertificateDialog dialog(certificate);
    const QWidget& page = *dialog.tabs()->widget(1);
    auto* fields = Child<QTreeWidget>(page, "fields");
    const auto rows = fields->findItems(QStringLiteral("Nome alternativo do assunto"), Qt::MatchExactly, 0);
    QCOMPARE(rows.size(), 1);
    // The same content is expected in two layouts: on one line here, with commas between fields
    // and a semicolon between names, and below with a line for each field, indented by two spaces
    // under its heading.
    QCOMPARE(rows.first()->text(1),
             QStringLiteral("Dados do titular (2.16.76.1.3.1): Data de nascimento: 15/03/1980, "
                            "CPF: 123.456.789-09; Nome de diretório: O=Diretório Ção"));
    fields->setCurrentItem(rows.first());
    QCOMPARE(Child<QPlainTextEdit>(page, "fieldValue")->toPlainText(),
             QStringLiteral("Dados do titular (2.16.76.1.3.1):\n  Data de nascimento: 15/03/1980\n"
                            "  CPF: 123.456.789-09\nNome de diretório: O=Diretório Ção"));
}

void tst_CertificateDialog::pathPageShowsTheChainRootFirst_data() {
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QStringList>("path");
    // Positions count from the root as 0, so an untrusted root is at 0 and the expired end of a
    // chain of three is at 2.
    QTest::addColumn<int>("badPosition");  // -1: none
    QTest::addColumn<QString>("badStatus");
    QTest::addColumn<QString>("verdict");

    QTest::newRow("trusted chain")
        << "My" << kSignerName << QStringList{kRootName, kIntermediateName, kSignerName} << -1
        << QString() << QStringLiteral("A cadeia de certificação deste certificado é válida.");
    // The fault belongs to the root alone, so the end certificate must still report itself as OK
    // while the verdict for the chain is negative.
    QTest::newRow("untrusted root")
        << "AddressBook" << kUntrustedName << QStringList{kUntrustedRootName, kUntrustedName} << 0
        << QStringLiteral("Raiz não confiável")
        << QStringLiteral("Não foi possível verificar este certificado: Raiz não confiável.");
    QTest::newRow("expired end certificate")
        << "AddressBook" << kExpiredName << QStringList{kRootName, kIntermediateName, kExpiredName}
        << 2 << QStringLiteral("Período inválido")
        << QStringLiteral("Não foi possível verificar este certificado: Período inválido.");
}

void tst_CertificateDialog::pathPageShowsTheChainRootFirst() {
    QFETCH(QString, store);
    QFETCH(QString, subject);
    QFETCH(QStringList, path);
    QFETCH(int, badPosition);
    QFETCH(QString, badStatus);
    QFETCH(QString, verdict);

    CertificateDialog dialog(FindInStore(store, subject));
    QCOMPARE(dialog.tabs()->tabText(2), QStringLiteral("Caminho de certificação"));
    const QWidget& page = *dialog.tabs()->widget(2);
    auto* tree = Child<QTreeWidget>(page, "path");
    auto* status = Child<QPlainTextEdit>(page, "positionStatus");

    const QList<QTreeWidgetItem*> items = PathItems(*tree);
    QStringList names;
    for (const QTreeWidgetItem* item : items) {
        names.append(item->text(0));
    }
    // A mismatch ends the test here, so items.last() below is reached only with as many items as
    // the expected path, which has at least two.
    QCOMPARE(names, path);
    QCOMPARE(tree->currentItem(), items.last());  // opens on the certificate itself

    // Selects each position in turn, as a user would, and reads the status the page shows for it.
    // Only the bad position may differ from the OK text; with -1 none does.
    for (int position = 0; position < items.size(); ++position) {
        tree->setCurrentItem(items.at(position));
        const QString expected =
            position == badPosition ? badStatus : QStringLiteral("Este certificado está OK.");
        QCOMPARE(status->toPlainText(), expected);
    }
    // The verdict speaks for the whole chain, so it must still be there after the selection has
    // moved through every position.
    QCOMPARE(Child<QLabel>(page, "chainStatus")->text(), verdict);
}

void tst_CertificateDialog::pathPageOpensAnIssuerInADialogOfItsOwn() {
    CertificateDialog dialog(FindInStore(QStringLiteral("My"), kSignerName));
    const QWidget& page = *dialog.tabs()->widget(2);
    auto* tree = Child<QTreeWidget>(page, "path");
    auto* view = Child<QPushButton>(page, "viewCertificate");
    QVERIFY(!view->isEnabled());  // the certificate itself is already shown

    // Item 0 is the root, which is not the certificate the dialog was opened for, so the button
    // must become available.
    tree->setCurrentItem(tree->topLevelItem(0));
    QVERIFY(view->isEnabled());
    QString shownName;
    // Queued before the click because click() does not return while the nested dialog is open. The
    // timer fires inside that dialog's event loop, reads its name and accepts it, which lets
    // click() return. If another window is in front, shownName stays empty and the comparison
    // below fails.
    QTimer::singleShot(0, this, [&shownName] {
        auto* nested = qobject_cast<CertificateDialog*>(QApplication::activeModalWidget());
        if (nested != nullptr) {
            shownName = Child<QLabel>(*nested->tabs()->widget(0), "issuedTo")->text();
            nested->accept();
        } else {
            CloseUnexpectedModal();
        }
    });
    view->click();
    QCOMPARE(shownName, kRootName);
}

void tst_CertificateDialog::displayShowsTheDialogModally() {
    // Makes Display() open this dialog; without it the call below would have no dialog to show.
    // cleanupTestCase removes the hook again.
    InstallCertificateDialog();
    QStringList tabs;
    QString okText;
    bool modal = false;
    // Runs while Display() is still blocked in the modal dialog, so the local variables captured
    // by reference are alive. They start as empty or false, and an unexpected window leaves them
    // so, which fails the checks afterwards.
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<CertificateDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            CloseUnexpectedModal();
            return;
        }
        modal = dialog->isModal() && dialog->windowTitle() == QStringLiteral("Certificado");
        for (int index = 0; index < dialog->tabs()->count(); ++index) {
            tabs.append(dialog->tabs()->tabText(index));
        }
        QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        okText = ok->text();
        // Pressing OK is itself part of the test: it has to close the dialog, or Display() would
        // not return.
        ok->click();
    });
    // By the time this returns the timer has filled in modal, tabs and okText, so the checks can
    // follow directly.
    FindInStore(QStringLiteral("My"), kSignerName)->Display();
    QVERIFY(modal);
    QCOMPARE(tabs, (QStringList{QStringLiteral("Geral"), QStringLiteral("Detalhes"),
                                QStringLiteral("Caminho de certificação")}));
    QCOMPARE(okText, QStringLiteral("OK"));
}

void tst_CertificateDialog::writesScreenshotsWhenAsked() {
    // An unset variable and an empty one both skip the test, so ordinary runs write no files.
    const QString folder = qEnvironmentVariable("CHANCELA_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        QSKIP("CHANCELA_SCREENSHOT_DIR is not set");
    }
    // Creates missing parent folders as well and also succeeds if the folder already exists.
    QVERIFY(QDir().mkpath(folder));
    CertificateDialog dialog(FindInStore(QStringLiteral("My"), kSignerName));
    dialog.show();
    // The window has to be on screen before it is captured, so that its layout has settled at the
    // real size.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Listed in tab order, since the loop uses one index for both the tab and the file.
    const char* files[] = {"certificate-general.png", "certificate-details.png",
                           "certificate-path.png"};
    for (int index = 0; index < 3; ++index) {
        dialog.tabs()->setCurrentIndex(index);
        if (index == 1) {
            // Show a value worth reading below the list.
            auto* fields = Child<QTreeWidget>(*dialog.tabs()->widget(1), "fields");
            fields->setCurrentItem(fields->findItems(QStringLiteral("Assunto"), Qt::MatchExactly).first());
        }
        // Lets the layout and paint events caused by the tab change run before the picture is
        // taken.
        QCoreApplication::processEvents();
        const QString file = QDir(folder).filePath(QString::fromLatin1(files[index]));
        // The png suffix selects the image format, and a file from an earlier run is overwritten.
        // If saving fails, the message gives the path.
        QVERIFY2(dialog.grab().save(file), qPrintable(file));
    }
}

// Creates the QApplication that widgets need and runs the slots of the class. The moc include
// after it is required because a class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(tst_CertificateDialog)
#include "tst_certificate_dialog.moc"
