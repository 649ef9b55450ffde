// The four stores, the order of their collections, duplicates, the extended
// properties kept per certificate and the errors of IStore3 and its
// collection.

#include "TestStores.h"

#include "StoreAdmin.h"
#include "TestPki.h"
#include "certificate/Certificate.h"
#include "storage/StoreRepository.h"

#include <QCryptographicHash>
#include <QTest>

#include "ServiceErrors.h"

#include <sqlite3.h>

using namespace certservice;
using storetest::Names;
using storetest::OpenStore;

namespace {

// Gives a certificate whose subject holds just a common name; its private key is dropped, so what
// the tests add here has no key. Two calls with the same name still give two different
// certificates, which the order test relies on when it adds "Ana" twice.
QByteArray MakeCertificate(const QString& commonName) {
    testpki::CertificateProfile profile;
    profile.subject = {{QStringLiteral("CN"), commonName}};
    return testpki::Make(profile).certificateDer;
}


// Gives the content of the public key's BIT STRING, without tag, length or unused-bits count,
// because that is what the key identifier and key MD5 are hashed over. The certificate must parse.
// The bits still belong to the X509 object, so they are copied before it is freed on return.
QByteArray PublicKeyBits(const QByteArray& der) {
    // d2i_X509 moves the pointer it is given, so it gets a cursor of its own.
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.constData());
    X509Ptr x509(d2i_X509(nullptr, &cursor, der.size()));
    const ASN1_BIT_STRING* bits = X509_get0_pubkey_bitstr(x509.get());
    return QByteArray(reinterpret_cast<const char*>(bits->data), bits->length);
}

// What a certificate's ExtendedProperties give, as (PropID, value).
QList<QPair<int, QByteArray>> PropertiesOf(const ICertificate2& certificate) {
    const auto properties = certificate.ExtendedProperties();
    QList<QPair<int, QByteArray>> pairs;
    // Collections count from 1, so the last valid index is Count() itself.
    for (int i = 1; i <= properties->Count(); ++i) {
        const auto property = As<IExtendedProperty>(properties->Item(i));
        // Binary gives the raw bytes, which compare directly with the output of
        // QCryptographicHash.
        pairs.append({property->PropID(), property->Value(Encoding::Binary)});
    }
    return pairs;
}

}  // namespace

// Each test fills the stores through AddToStore and then looks at them from several sides: the
// IStore3 objects, the CertificatesInStore list, the rows of storage::ReadStore and, to simulate
// damage, plain SQL on the database file. Expected messages are compared in full, so a change of
// wording in the service has to be made here too.
class StoreListingTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and again before every data row. Counts such as
    // 0 or 1 and fixed positions such as item 2 hold because no row sees what another one stored.
    void init() { storetest::UseFreshStores(); }

    void fourStoresExistFromTheStart_data();
    void fourStoresExistFromTheStart();
    void unknownStoreFails_data();
    void unknownStoreFails();
    void orderIsInsertionOrderOnEveryOpening();
    void duplicateKeepsItsPlace();
    void collectionIsASnapshot();
    void propertiesAreComputedOnAdd_data();
    void propertiesAreComputedOnAdd();
    void storeErrors();
    void itemOutOfRange_data();
    void itemOutOfRange();
    void badCertificateIsRefused_data();
    void badCertificateIsRefused();
    void rowsWithoutKeptNameAreNamedByParsing();
    void damagedRowIsReportedAndRepaired_data();
    void damagedRowIsReportedAndRepaired();
};

// Four names with three modes each make twelve rows. A row fails if its store is absent, if the
// mode is refused or if the store is not empty.
void StoreListingTest::fourStoresExistFromTheStart_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("mode");
    for (const char* name : {"My", "AddressBook", "CA", "Root"}) {
        QTest::addRow("%s read-only", name) << QString::fromLatin1(name) << StoreOpenMode::ReadOnly;
        QTest::addRow("%s read-write", name) << QString::fromLatin1(name) << StoreOpenMode::ReadWrite;
        // This combination is the 130 that other tests here pass as a plain number.
        QTest::addRow("%s 130", name) << QString::fromLatin1(name)
                                      << (StoreOpenMode::MaximumAllowed | StoreOpenMode::ExistingOnly);
    }
}

void StoreListingTest::fourStoresExistFromTheStart() {
    QFETCH(QString, name);
    QFETCH(int, mode);
    QCOMPARE(OpenStore(name, mode)->Certificates()->Count(), 0);
}

void StoreListingTest::unknownStoreFails_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("mode");
    // Without the existing-only flag no store is created either: there are
    // only the four. Names are matched exactly.
    QTest::newRow("other, 130") << QStringLiteral("Outro") << 130;
    QTest::newRow("other, read-write") << QStringLiteral("Outro") << StoreOpenMode::ReadWrite;
    QTest::newRow("other, read-only") << QStringLiteral("Outro") << StoreOpenMode::ReadOnly;
    QTest::newRow("lower case") << QStringLiteral("my") << 130;
    // The empty name is looked up like the others and appears in the message as an empty pair of
    // quotes.
    QTest::newRow("empty") << QString() << 130;
    // The name has to reach the database as data. Spliced into a statement, its quote would end
    // the string and the rest would run as SQL; the loop in the test then opens all four stores to
    // show that the table is still there.
    QTest::newRow("quote in the name") << QStringLiteral("My'; DROP TABLE store; --") << 130;
}

void StoreListingTest::unknownStoreFails() {
    QFETCH(QString, name);
    QFETCH(int, mode);
    // The message must repeat the name exactly as given, whatever characters it holds.
    QCOMPARE(ServiceErrorOf([&] { OpenStore(name, mode); }), QStringLiteral("O repositório \"%1\" não existe.").arg(name));
    // Still only the four, all usable.
    for (const char* existing : {"My", "AddressBook", "CA", "Root"}) {
        QCOMPARE(OpenStore(QString::fromLatin1(existing))->Certificates()->Count(), 0);
    }
}

void StoreListingTest::orderIsInsertionOrderOnEveryOpening() {
    // Names that sort differently from their insertion order, and two equal
    // simple names that each stay in their own place.
    const QStringList inserted = {QStringLiteral("Zé"),    QStringLiteral("Ana"), QStringLiteral("Mário"),
                                  QStringLiteral("Ana"),   QStringLiteral("Bia"), QStringLiteral("Çá"),
                                  QStringLiteral("Caio")};
    // The encoded certificates are kept beside the names because names alone could not show a swap
    // of the two entries called "Ana".
    QList<QByteArray> ders;
    for (const QString& name : inserted) {
        ders.append(MakeCertificate(name));
        AddToStore(QStringLiteral("AddressBook"), ders.last());
    }
    QCOMPARE(Names(QStringLiteral("AddressBook")), inserted);
    QCOMPARE(CertificatesInStore(QStringLiteral("AddressBook")), ders);
    // Listing a second time shows that reading the store has not disturbed its order.
    QCOMPARE(Names(QStringLiteral("AddressBook")), inserted);

    // A new connection, as a fresh process would open it.
    SetPaths(CurrentPaths());
    QCOMPARE(Names(QStringLiteral("AddressBook")), inserted);
    QCOMPARE(CertificatesInStore(QStringLiteral("AddressBook")), ders);
    for (int i = 0; i < ders.size(); ++i) {
        // List positions start at 0 and items at 1, so ders[0] is compared with item 1.
        QCOMPARE(std::dynamic_pointer_cast<Certificate>(storetest::ItemOf(QStringLiteral("AddressBook"), i + 1))->der(),
                 ders[i]);
    }
    // Everything went to "AddressBook"; another store must not show any of it.
    QCOMPARE(Names(QStringLiteral("My")), QStringList());
}

void StoreListingTest::duplicateKeepsItsPlace() {
    const QByteArray first = MakeCertificate(QStringLiteral("Primeiro"));
    const QByteArray second = MakeCertificate(QStringLiteral("Segundo"));
    const QByteArray third = MakeCertificate(QStringLiteral("Terceiro"));
    // Five additions leave three entries. Adding "Primeiro" and "Segundo" again is no error, makes
    // no second entry and does not move them behind "Terceiro".
    for (const QByteArray& der : {first, second, third, first, second}) {
        AddToStore(QStringLiteral("CA"), der);
    }
    QCOMPARE(Names(QStringLiteral("CA")),
             QStringList({QStringLiteral("Primeiro"), QStringLiteral("Segundo"), QStringLiteral("Terceiro")}));
    // The same certificate in another store is that store's own entry.
    AddToStore(QStringLiteral("Root"), second);
    QCOMPARE(Names(QStringLiteral("Root")), QStringList{QStringLiteral("Segundo")});
    // The addition to "Root" must neither move nor remove the entry in "CA", which still has its
    // three.
    QCOMPARE(Names(QStringLiteral("CA")).size(), 3);
}

void StoreListingTest::collectionIsASnapshot() {
    AddToStore(QStringLiteral("My"), MakeCertificate(QStringLiteral("Antes")));
    const auto store = OpenStore(QStringLiteral("My"));
    // Taken while the store holds one certificate, and kept across the next addition.
    const auto before = store->Certificates();
    // Added past the open store object, so the object is not told of the change directly.
    AddToStore(QStringLiteral("My"), MakeCertificate(QStringLiteral("Depois")));
    // The collection taken earlier keeps its count and its item, so a caller looping over it is
    // not disturbed by additions.
    QCOMPARE(before->Count(), 1);
    QCOMPARE(As<ICertificate2>(before->Item(1))->GetInfo(CertInfo::SubjectSimpleName), QStringLiteral("Antes"));
    // The snapshot is the collection, not the store object: asking the same open store again reads
    // both certificates.
    QCOMPARE(store->Certificates()->Count(), 2);
}

void StoreListingTest::propertiesAreComputedOnAdd_data() {
    QTest::addColumn<bool>("ownKeyIdentifier");
    QTest::newRow("subject key identifier extension") << true;
    QTest::newRow("no extension: SHA-1 of the key bits") << false;
}

void StoreListingTest::propertiesAreComputedOnAdd() {
    QFETCH(bool, ownKeyIdentifier);
    // An identifier that no hash of the key gives, so the test tells the
    // extension's value from a computed one.
    const QByteArray chosenIdentifier = QByteArray::fromHex("0102030405060708090a");
    testpki::CertificateProfile profile;
    profile.subject = {{QStringLiteral("CN"), QStringLiteral("Propriedades")}};
    // The generator must not add an identifier of its own: one row needs a certificate without
    // any, and the other brings the chosen one.
    profile.keyIdentifiers = false;
    if (ownKeyIdentifier) {
        profile.extraExtensions = {{QStringLiteral("2.5.29.14"), QByteArray::fromHex("040a") + chosenIdentifier}};
    }
    const QByteArray der = testpki::Make(profile).certificateDer;
    AddToStore(QStringLiteral("My"), der);

    const QByteArray keyBits = PublicKeyBits(der);
    // The extension's value wins when present; without it the identifier is the 20-byte SHA-1 of
    // the key bits. The chosen one has 10 bytes, so the two cannot be confused.
    const QByteArray expectedIdentifier =
        ownKeyIdentifier ? chosenIdentifier : QCryptographicHash::hash(keyBits, QCryptographicHash::Sha1);
    // The order counts too, since lists compare element by element: this is the order in which the
    // properties are kept and given out. The first two hashes cover the whole certificate, the
    // last one just the key bits.
    const QList<QPair<int, QByteArray>> expected = {
        {PropId::Sha1Hash, QCryptographicHash::hash(der, QCryptographicHash::Sha1)},
        {PropId::Md5Hash, QCryptographicHash::hash(der, QCryptographicHash::Md5)},
        {PropId::KeyIdentifier, expectedIdentifier},
        {PropId::SubjectPublicKeyMd5Hash, QCryptographicHash::hash(keyBits, QCryptographicHash::Md5)},
    };
    // Kept in the database as computed on add (the serialized export writes
    // these) ...
    const std::vector<storage::StoredCertificate> rows =
        storage::ReadStore(QStringLiteral("My"), storage::StoredProperties::Read);
    // Checked before rows[0] is used; a failed QCOMPARE leaves the test function at once.
    QCOMPARE(rows.size(), std::size_t{1});
    QCOMPARE(rows[0].facts.properties, expected);
    // ... and the same when a listed certificate is asked for them, though a
    // listing does not read them.
    const auto stored = std::dynamic_pointer_cast<Certificate>(storetest::ItemOf(QStringLiteral("My"), 1));
    // The cast gives null if the item is not the service's own Certificate class, and the lines
    // below dereference it.
    QVERIFY(stored);
    // This must come before the properties are asked for: it shows that the listed object starts
    // without them, so the next line tests that they are obtained on demand.
    QVERIFY(stored->facts().properties.isEmpty());
    QCOMPARE(PropertiesOf(*stored), expected);
    // The certificate was added without a key, and the listing must say so.
    QVERIFY(!stored->facts().hasPrivateKey);
    // The thumbprint is the SHA-1 entry, the first of the expected list, in upper-case hex.
    QCOMPARE(stored->Thumbprint(), QString::fromLatin1(expected[0].second.toHex().toUpper()));
}

// One store object goes through its states in order: never opened, refused twice, opened
// read-only, then refused again. Each step depends on the state left by the one before, so the
// calls cannot be reordered freely.
void StoreListingTest::storeErrors() {
    auto store = CoStore::Create();
    QCOMPARE(ServiceErrorOf([&] { store->Certificates(); }), QStringLiteral("O repositório ainda não foi aberto."));
    QCOMPARE_SERVICE_ERROR([&] { store->Export(StoreExportFormat::Pkcs7, Encoding::Binary); },
                QStringLiteral("O repositório ainda não foi aberto."));
    QCOMPARE_SERVICE_ERROR([&] { store->Open(1, QStringLiteral("My"), StoreOpenMode::ReadOnly); },
                QStringLiteral("O local de repositório 1 não é aceito; só o do usuário atual (2)."));
    QCOMPARE_SERVICE_ERROR([&] { store->Open(StoreLocation::CurrentUser, QStringLiteral("My"), 3); },
                QStringLiteral("O modo de abertura 3 do repositório \"My\" não é aceito."));
    // Neither refused Open counts as an opening, so the object still answers as one that was never
    // opened.
    QCOMPARE(ServiceErrorOf([&] { store->Certificates(); }), QStringLiteral("O repositório ainda não foi aberto."));

    // From here on the object is open, on "Root" and for reading only.
    store->Open(StoreLocation::CurrentUser, QStringLiteral("Root"), StoreOpenMode::ReadOnly);
    QCOMPARE_SERVICE_ERROR([&] { store->Load(QStringLiteral("/nada.cer"), QString(), KeyStorage::Default); },
                QStringLiteral("O repositório \"Root\" foi aberto só para leitura."));
    // The read-only check comes before the argument is looked at, so even a null certificate gives
    // this message. That makes the call a handy probe for which store is open and how.
    QCOMPARE(ServiceErrorOf([&] { store->Remove(nullptr); }), QStringLiteral("O repositório \"Root\" foi aberto só para leitura."));
    // A failed Open leaves the store as it was.
    QCOMPARE_SERVICE_ERROR([&] { store->Open(StoreLocation::CurrentUser, QStringLiteral("Nenhum"), 130); },
                QStringLiteral("O repositório \"Nenhum\" não existe."));
    QCOMPARE(ServiceErrorOf([&] { store->Remove(nullptr); }), QStringLiteral("O repositório \"Root\" foi aberto só para leitura."));

    // The functions that work without a store object report an unknown store in the same words as
    // Open.
    QCOMPARE_SERVICE_ERROR([&] { AddToStore(QStringLiteral("Nenhum"), MakeCertificate(QStringLiteral("X"))); },
                QStringLiteral("O repositório \"Nenhum\" não existe."));
    QCOMPARE_SERVICE_ERROR([&] { CertificatesInStore(QStringLiteral("Nenhum")); },
                QStringLiteral("O repositório \"Nenhum\" não existe."));
}

void StoreListingTest::itemOutOfRange_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("message");
    // An empty collection has a message of its own, since a range "1 to 0" would make no sense.
    QTest::newRow("empty, 1") << 0 << 1 << QStringLiteral("A coleção de certificados está vazia; não há item 1.");
    QTest::newRow("0") << 2 << 0 << QStringLiteral("Não há item 0 na coleção de certificados (itens de 1 a 2).");
    // With two stored, 3 is the first index past the end; 0 and -1 test the lower side of the same
    // range.
    QTest::newRow("past the end") << 2 << 3
                                  << QStringLiteral("Não há item 3 na coleção de certificados (itens de 1 a 2).");
    QTest::newRow("negative") << 2 << -1
                              << QStringLiteral("Não há item -1 na coleção de certificados (itens de 1 a 2).");
}

void StoreListingTest::itemOutOfRange() {
    QFETCH(int, stored);
    QFETCH(int, index);
    QFETCH(QString, message);
    // Stores C0, C1 and so on; with 0 the loop does nothing and the collection stays empty.
    for (int i = 0; i < stored; ++i) {
        AddToStore(QStringLiteral("CA"), MakeCertificate(QStringLiteral("C%1").arg(i)));
    }
    const auto certificates = OpenStore(QStringLiteral("CA"))->Certificates();
    QCOMPARE(ServiceErrorOf([&] { certificates->Item(index); }), message);
}

void StoreListingTest::badCertificateIsRefused_data() {
    QTest::addColumn<QByteArray>("der");
    const QByteArray good = MakeCertificate(QStringLiteral("Bom"));
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not DER") << QByteArray("-----BEGIN CERTIFICATE-----");
    // The length in the outer header now promises 10 bytes more than there are.
    QTest::newRow("cut short") << good.left(good.size() - 10);
    // The certificate itself is intact here, so a parser that reads just what it needs would
    // accept it. The row passes only if the service also checks that nothing is left over.
    QTest::newRow("bytes after it") << good + QByteArray(1, '\0');
}

void StoreListingTest::badCertificateIsRefused() {
    QFETCH(QByteArray, der);
    QCOMPARE_SERVICE_ERROR([&] { AddToStore(QStringLiteral("My"), der); },
                QStringLiteral("Os dados não são um certificado X.509 válido."));
    // The refusal must come before anything is written, so the store is still empty.
    QCOMPARE(OpenStore(QStringLiteral("My"))->Certificates()->Count(), 0);
}

// Makes a main() without a GUI application. The tests defined below it run as well, because the
// slots are found through the class declaration and not through their place in the file.
QTEST_GUILESS_MAIN(StoreListingTest)
namespace {

// Changes the database behind the service's back, as an older version of the
// program or a damaged disk would have left it.
void RunSql(const char* sql) {
    SetPaths(CurrentPaths());  // the service lets go of its connection
    sqlite3* db = nullptr;
    const QByteArray path = (CurrentPaths().dataFolder + QStringLiteral("/stores.sqlite")).toLocal8Bit();
    QCOMPARE(sqlite3_open(path.constData(), &db), SQLITE_OK);
    char* error = nullptr;
    // The result is kept and compared only after the message is freed and the database closed. A
    // failing QCOMPARE returns at once and would otherwise leave this connection open while the
    // service uses the file.
    const int result = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    sqlite3_free(error);
    sqlite3_close(db);
    QCOMPARE(result, SQLITE_OK);
}

}  // namespace

void StoreListingTest::rowsWithoutKeptNameAreNamedByParsing() {
    AddToStore(QStringLiteral("CA"), MakeCertificate(QStringLiteral("Ângela")));
    // Without a WHERE clause this clears the kept name of every row. The certificate's own bytes
    // stay, so the name can still be read from them.
    RunSql("UPDATE certificate SET simple_name = NULL");
    QCOMPARE(Names(QStringLiteral("CA")), QStringList{QStringLiteral("Ângela")});
}

void StoreListingTest::damagedRowIsReportedAndRepaired_data() {
    QTest::addColumn<QByteArray>("damagedDer");
    // The genuine bytes travel with the row because making "Intacto" again would give another
    // certificate, not this one.
    QTest::addColumn<QByteArray>("genuine");
    const QByteArray genuine = MakeCertificate(QStringLiteral("Intacto"));
    // One flipped byte that still parses: the details would show another
    // issuer under the stored name.
    QByteArray otherIssuer = genuine;
    // The issuer precedes the subject in a certificate, so the first match lies in the issuer: it
    // becomes "Jntacto" while the subject keeps "Intacto". The length does not change, so the
    // encoding stays well formed.
    otherIssuer[otherIssuer.indexOf("Intacto")] = 'J';
    QTest::newRow("one byte of the issuer flipped") << otherIssuer << genuine;
    // Well-formed DER, but a SEQUENCE with one small INTEGER in it is no certificate.
    QTest::newRow("no certificate any more") << QByteArray::fromHex("3003020101") << genuine;
    QTest::newRow("cut short") << genuine.left(genuine.size() / 2) << genuine;
}

void StoreListingTest::damagedRowIsReportedAndRepaired() {
    QFETCH(QByteArray, damagedDer);
    QFETCH(QByteArray, genuine);
    const QByteArray first = MakeCertificate(QStringLiteral("Primeiro"));
    const QByteArray last = MakeCertificate(QStringLiteral("Último"));
    // The certificate to be damaged goes in the middle, so the test can see that its neighbours on
    // both sides keep their places.
    for (const QByteArray& der : {first, genuine, last}) {
        AddToStore(QStringLiteral("CA"), der);
    }
    // The row is found by its kept name and only its der column changes. The name and the
    // thumbprint stay those of the genuine certificate, and the mismatch with the thumbprint gives
    // the damage away.
    RunSql(QStringLiteral("UPDATE certificate SET der = x'%1' WHERE simple_name = 'Intacto'")
               .arg(QString::fromLatin1(damagedDer.toHex()))
               .toUtf8()
               .constData());
    // The thumbprint in the message is that of the genuine bytes, as kept on add, so it is the
    // same for all three kinds of damage.
    const QString damaged =
        QStringLiteral("O certificado 2 (\"Intacto\") do repositório \"CA\" está danificado: seus dados não "
                       "conferem com a impressão digital %1 guardada com ele. Importe o certificado de novo para "
                       "repará-lo.")
            .arg(QString::fromLatin1(QCryptographicHash::hash(genuine, QCryptographicHash::Sha1).toHex().toUpper()));

    // Listed by its stored name; every look inside it names the damage.
    const QStringList names = {QStringLiteral("Primeiro"), QStringLiteral("Intacto"), QStringLiteral("Último")};
    QCOMPARE(Names(QStringLiteral("CA")), names);
    QCOMPARE_SERVICE_ERROR([] { storetest::ItemOf(QStringLiteral("CA"), 2)->IssuerName(); }, damaged);
    QCOMPARE_SERVICE_ERROR([] { storetest::ItemOf(QStringLiteral("CA"), 2)->Thumbprint(); }, damaged);
    // Its properties would be those of the damaged bytes.
    QCOMPARE_SERVICE_ERROR([] { storetest::ItemOf(QStringLiteral("CA"), 2)->ExtendedProperties(); }, damaged);
    // The damage stays with its own row; the item after it can be read as usual.
    QCOMPARE(storetest::ItemOf(QStringLiteral("CA"), 3)->IssuerName(), QStringLiteral("CN=Último"));
    // Chains read the whole store: they fail rather than go on without it.
    QCOMPARE_SERVICE_ERROR([] { CertificatesInStore(QStringLiteral("CA")); }, damaged);

    // Importing the genuine certificate again puts its bytes back in place.
    AddToStore(QStringLiteral("CA"), genuine);
    // The repaired certificate is again the second, not a fourth entry at the end.
    QCOMPARE(Names(QStringLiteral("CA")), names);
    QCOMPARE(CertificatesInStore(QStringLiteral("CA")), QList<QByteArray>({first, genuine, last}));
    const auto repaired = std::dynamic_pointer_cast<Certificate>(storetest::ItemOf(QStringLiteral("CA"), 2));
    QCOMPARE(repaired->IssuerName(), QStringLiteral("CN=Intacto"));
    // Position 1 is the MD5 entry, after SHA-1. It must be the hash of the genuine bytes, not of
    // the damaged ones.
    QCOMPARE(PropertiesOf(*repaired).at(1),
             (QPair<int, QByteArray>(PropId::Md5Hash, QCryptographicHash::hash(genuine, QCryptographicHash::Md5))));
    // The properties kept in the row and those the certificate gives when asked must agree after
    // the repair.
    QCOMPARE(storage::ReadStore(QStringLiteral("CA"), storage::StoredProperties::Read).at(1).facts.properties,
             PropertiesOf(*repaired));
    // A certificate already intact is left as it is.
    AddToStore(QStringLiteral("CA"), first);
    QCOMPARE(CertificatesInStore(QStringLiteral("CA")), QList<QByteArray>({first, genuine, last}));
}

#include "tst_store_listing.moc"
