// Private keys kept apart from the certificates: which certificates have
// one, the exportable flag, mismatched and damaged keys, the store key file,
// and that no key is ever in the database in the clear.

#include "TestStores.h"

#include "Certificate.h"
#include "StoreAdmin.h"
#include "TestPki.h"
#include "storage/KeyVault.h"
#include "storage/StoreRepository.h"

#include <openssl/core_names.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTest>

#include "ServiceErrors.h"

#include <sys/stat.h>

using namespace certservice;
using storetest::ItemOf;
using storetest::OpenStore;

namespace {

// Makes a certificate and its key with the common name as the whole subject. The rows that offer
// another certificate's key rely on two calls giving different keys.
testpki::Issued MakeIssued(const QString& commonName, testpki::KeyKind key = testpki::KeyKind::EcP256) {
    testpki::CertificateProfile profile;
    profile.subject = {{QStringLiteral("CN"), commonName}};
    profile.key = key;
    return testpki::Make(profile);
}

// Reads a private key from DER, in PKCS#8 or traditional form. OpenSSL advances the pointer it is
// given, hence the separate cursor. Bytes that are not a key give a null pointer, and the result
// belongs to the caller.
EvpPkeyPtr KeyOf(const QByteArray& pkcs8) {
    const auto* cursor = reinterpret_cast<const unsigned char*>(pkcs8.constData());
    return EvpPkeyPtr(d2i_AutoPrivateKey(nullptr, &cursor, pkcs8.size()));
}

// The key in its algorithm's own DER form (ECPrivateKey, RSAPrivateKey).
QByteArray Traditional(const QByteArray& pkcs8) {
    // With a null output pointer OpenSSL allocates the buffer itself, so the bytes are copied into
    // the QByteArray before OPENSSL_free releases it.
    const EvpPkeyPtr key = KeyOf(pkcs8);
    unsigned char* out = nullptr;
    const int length = i2d_PrivateKey(key.get(), &out);
    QByteArray der(reinterpret_cast<const char*>(out), length);
    OPENSSL_free(out);
    return der;
}

// The returned pointer owns the parsed certificate. Callers that pass .get() on a temporary rely
// on it living until the end of the full expression.
X509Ptr X509Of(const QByteArray& der) {
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.constData());
    return X509Ptr(d2i_X509(nullptr, &cursor, der.size()));
}

// Gives one number of the key, such as the EC private scalar, as big-endian bytes without leading
// zeros. A parameter that the key does not have gives an empty array.
QByteArray BignumParameter(const QByteArray& pkcs8, const char* name) {
    const EvpPkeyPtr key = KeyOf(pkcs8);
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key.get(), name, &raw) != 1) {
        return {};
    }
    // OpenSSL allocated the number because raw was null, so it must be freed here; BignumPtr does
    // that on return.
    const BignumPtr number(raw);
    QByteArray bytes(BN_num_bytes(number.get()), '\0');
    BN_bn2bin(number.get(), reinterpret_cast<unsigned char*>(bytes.data()));
    return bytes;
}

// A missing or unreadable file gives an empty array, in which no search finds anything. A check
// that something is absent needs another one beside it showing that the file was really read.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keeps the permission bits and drops the file type, so 0100600 gives 0600. A path that cannot be
// examined gives -1, which equals no mode.
int ModeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// Follows CurrentPaths(), so the result changes when init switches to fresh stores.
QString StoreKeyFile() {
    return CurrentPaths().configFolder + QStringLiteral("/store.key");
}


}  // namespace

class StoreKeysTest : public QObject {
    Q_OBJECT

private slots:
    // QTest calls this before each data row, not just each test, so every row starts with empty
    // stores and no store key file.
    void init() { storetest::UseFreshStores(); }

    void onlyTheCertificateWithAStoredKeyHasOne_data();
    void onlyTheCertificateWithAStoredKeyHasOne();
    void exportableFlag_data();
    void exportableFlag();
    void refusedKeyChangesNothing_data();
    void refusedKeyChangesNothing();
    void removedCertificateKeepsItsKey();
    void noKeyInTheClear_data();
    void noKeyInTheClear();
    void damagedStoreKey_data();
    void damagedStoreKey();
};

// The kind of key travels as an int and is cast back in the test. Each kind comes in both
// encodings, since AddToStore has to accept either.
void StoreKeysTest::onlyTheCertificateWithAStoredKeyHasOne_data() {
    QTest::addColumn<int>("keyKind");
    QTest::addColumn<bool>("pkcs8");
    QTest::newRow("EC, PKCS#8") << int(testpki::KeyKind::EcP256) << true;
    QTest::newRow("EC, traditional") << int(testpki::KeyKind::EcP256) << false;
    QTest::newRow("RSA, PKCS#8") << int(testpki::KeyKind::Rsa2048) << true;
    QTest::newRow("RSA, traditional") << int(testpki::KeyKind::Rsa2048) << false;
}

// Puts the certificate with a key between two without one, so a key attributed to the wrong
// neighbour would show.
void StoreKeysTest::onlyTheCertificateWithAStoredKeyHasOne() {
    QFETCH(int, keyKind);
    QFETCH(bool, pkcs8);
    const testpki::Issued before = MakeIssued(QStringLiteral("Antes"));
    const testpki::Issued owner = MakeIssued(QStringLiteral("Dona"), testpki::KeyKind(keyKind));
    const testpki::Issued after = MakeIssued(QStringLiteral("Depois"));
    AddToStore(QStringLiteral("My"), before.certificateDer);
    QVERIFY(!QFile::exists(StoreKeyFile()));  // made on first need only
    AddToStore(QStringLiteral("My"), owner.certificateDer,
               pkcs8 ? owner.privateKeyDer : Traditional(owner.privateKeyDer));
    AddToStore(QStringLiteral("My"), after.certificateDer);

    const auto certificates = OpenStore(QStringLiteral("My"))->Certificates();
    QCOMPARE(certificates->Count(), 3);
    QCOMPARE(As<ICertificate2>(certificates->Item(1))->HasPrivateKey(), false);
    QCOMPARE(As<ICertificate2>(certificates->Item(2))->HasPrivateKey(), true);
    QCOMPARE(As<ICertificate2>(certificates->Item(3))->HasPrivateKey(), false);

    // Looks the key up by certificate rather than by position, and finds nothing for one that was
    // added without a key.
    const auto stored = storage::PrivateKeyFor(X509Of(owner.certificateDer).get());
    QVERIFY(stored.has_value());
    // EVP_PKEY_eq has negative results for keys it cannot compare, so the result is checked
    // against 1 and not merely for being non-zero. Comparing keys rather than bytes lets both
    // encodings pass.
    QCOMPARE(EVP_PKEY_eq(stored->key.get(), KeyOf(owner.privateKeyDer).get()), 1);
    QVERIFY(!storage::PrivateKeyFor(X509Of(before.certificateDer).get()).has_value());

    // The file is for its owner alone, and so is the folder around it. The 32 bytes are the length
    // that damagedStoreKey expects to be demanded.
    QCOMPARE(ModeOf(StoreKeyFile()), 0600);
    QCOMPARE(ModeOf(CurrentPaths().configFolder), 0700);
    QCOMPARE(ReadFile(StoreKeyFile()).size(), 32);
}

// The list holds the flag of each addition in turn, and the expected value is always the first
// one: {false, true} gives false and {true, false} gives true.
void StoreKeysTest::exportableFlag_data() {
    QTest::addColumn<QList<bool>>("added");
    QTest::addColumn<bool>("exportable");
    QTest::newRow("exportable") << QList<bool>{true} << true;
    QTest::newRow("not exportable") << QList<bool>{false} << false;
    QTest::newRow("added again as exportable: keeps its flag") << QList<bool>{false, true} << false;
    QTest::newRow("added again as not exportable: keeps its flag") << QList<bool>{true, false} << true;
}

void StoreKeysTest::exportableFlag() {
    QFETCH(QList<bool>, added);
    QFETCH(bool, exportable);
    const testpki::Issued owner = MakeIssued(QStringLiteral("Dona"));
    // Adding the same certificate and key again must succeed; the repeated addition simply leaves
    // the stored flag alone.
    for (bool flag : added) {
        AddToStore(QStringLiteral("My"), owner.certificateDer, owner.privateKeyDer, flag);
    }
    const auto stored = storage::PrivateKeyFor(X509Of(owner.certificateDer).get());
    QVERIFY(stored.has_value());
    QCOMPARE(stored->exportable, exportable);
}

// The first two rows offer valid keys that do not belong to the certificate: one of the same
// algorithm, one of another. The third is not a key at all and has a message of its own.
void StoreKeysTest::refusedKeyChangesNothing_data() {
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("message");
    QTest::newRow("another certificate's key") << MakeIssued(QStringLiteral("Outra")).privateKeyDer
                                               << QStringLiteral("A chave privada não corresponde ao certificado.");
    QTest::newRow("another kind of key")
        << MakeIssued(QStringLiteral("RSA"), testpki::KeyKind::Rsa2048).privateKeyDer
        << QStringLiteral("A chave privada não corresponde ao certificado.");
    QTest::newRow("not a key") << QByteArray("chave")
                               << QStringLiteral("Os dados não são uma chave privada (DER, PKCS#8 ou tradicional).");
}

void StoreKeysTest::refusedKeyChangesNothing() {
    QFETCH(QByteArray, key);
    QFETCH(QString, message);
    const testpki::Issued owner = MakeIssued(QStringLiteral("Dona"));
    // Runs the call and compares the text of the error it raises with the expected message.
    QCOMPARE(ServiceErrorOf([&] { AddToStore(QStringLiteral("My"), owner.certificateDer, key); }), message);
    // Neither the certificate nor a key went in.
    QCOMPARE(OpenStore(QStringLiteral("My"))->Certificates()->Count(), 0);
    // The store key file is made when a private key is first stored, so its absence shows that the
    // refusal came before anything was encrypted.
    QVERIFY(!QFile::exists(StoreKeyFile()));
}

// Shows that a key outlives its certificate's entry in the store and is matched again when the
// same certificate returns.
void StoreKeysTest::removedCertificateKeepsItsKey() {
    const testpki::Issued owner = MakeIssued(QStringLiteral("Dona"));
    const testpki::Issued other = MakeIssued(QStringLiteral("Outra"));
    AddToStore(QStringLiteral("My"), owner.certificateDer, owner.privateKeyDer, false);
    AddToStore(QStringLiteral("My"), other.certificateDer);
    // Removal identifies a certificate by the SHA-1 of its complete DER encoding.
    const QByteArray sha1 = QCryptographicHash::hash(owner.certificateDer, QCryptographicHash::Sha1);

    QVERIFY(storage::RemoveCertificate(QStringLiteral("My"), sha1));
    // The second removal finds nothing and says so by returning false; it raises no error.
    QVERIFY(!storage::RemoveCertificate(QStringLiteral("My"), sha1));
    QCOMPARE(storetest::Names(QStringLiteral("My")), QStringList{QStringLiteral("Outra")});

    // Imported again without its key: the key is back, with its flag, and the
    // certificate comes last.
    AddToStore(QStringLiteral("My"), owner.certificateDer);
    QCOMPARE(storetest::Names(QStringLiteral("My")), QStringList({QStringLiteral("Outra"), QStringLiteral("Dona")}));
    QVERIFY(ItemOf(QStringLiteral("My"), 2)->HasPrivateKey());
    QVERIFY(!ItemOf(QStringLiteral("My"), 1)->HasPrivateKey());
    // The flag was given as false with the key in the first addition. The second one brought no
    // key, so this value can only come from what was kept.
    QCOMPARE(storage::PrivateKeyFor(X509Of(owner.certificateDer).get())->exportable, false);
}

// Each row names the OpenSSL parameter holding a secret number of that kind of key: the scalar for
// EC, the first prime for RSA.
void StoreKeysTest::noKeyInTheClear_data() {
    QTest::addColumn<int>("keyKind");
    QTest::addColumn<QByteArray>("secretParameter");
    QTest::newRow("EC private scalar") << int(testpki::KeyKind::EcP256) << QByteArray(OSSL_PKEY_PARAM_PRIV_KEY);
    QTest::newRow("RSA prime") << int(testpki::KeyKind::Rsa2048) << QByteArray(OSSL_PKEY_PARAM_RSA_FACTOR1);
}

// Looks for the key in the raw bytes of the database, first with the connection open and then
// after it has closed. The certificate, which is stored in the clear, serves as proof each time
// that the file read is the one written to.
void StoreKeysTest::noKeyInTheClear() {
    QFETCH(int, keyKind);
    QFETCH(QByteArray, secretParameter);
    const testpki::Issued owner = MakeIssued(QStringLiteral("Dona"), testpki::KeyKind(keyKind));
    const QByteArray secret = BignumParameter(owner.privateKeyDer, secretParameter.constData());
    QVERIFY(secret.size() >= 32);
    const QByteArray slice = secret.mid(4, 16);  // any part of it would do
    AddToStore(QStringLiteral("My"), owner.certificateDer, owner.privateKeyDer);
    // The same pair goes into a second store too, so the search covers what both additions wrote.
    AddToStore(QStringLiteral("AddressBook"), owner.certificateDer, owner.privateKeyDer);

    const QString database = CurrentPaths().dataFolder + QStringLiteral("/stores.sqlite");
    // Searches for three shapes: the PKCS#8 bytes, the traditional bytes, and bytes 4 to 19 of the
    // secret number itself. The last would also reveal the number inside some other encoding.
    const auto expectNoKeyIn = [&](const QString& path) {
        const QByteArray bytes = ReadFile(path);
        QVERIFY2(!bytes.contains(owner.privateKeyDer), qPrintable(path));
        QVERIFY2(!bytes.contains(Traditional(owner.privateKeyDer)), qPrintable(path));
        QVERIFY2(!bytes.contains(slice), qPrintable(path));
    };
    // While the connection is open the commits sit in the write-ahead log.
    QVERIFY(ReadFile(database + QStringLiteral("-wal")).contains(owner.certificateDer));
    expectNoKeyIn(database + QStringLiteral("-wal"));
    expectNoKeyIn(database);
    // Closing the connection moves them into the database file.
    SetPaths(CurrentPaths());
    // Finding the certificate here shows that the log was moved into this file; without that, the
    // search for the key would prove nothing.
    QVERIFY(ReadFile(database).contains(owner.certificateDer));
    expectNoKeyIn(database);
    // The stores still work after the connection was closed: the next access opens it again.
    QVERIFY(ItemOf(QStringLiteral("My"), 1)->HasPrivateKey());
}

// In each message %1 stands for the path of the store key file, which the test fills in. The four
// kinds of damage must be told apart, since the user has to act differently on each.
void StoreKeysTest::damagedStoreKey_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("message");
    QTest::newRow("readable by others")
        << QStringLiteral("chmod")
        << QStringLiteral("A chave do repositório em \"%1\" pode ser lida ou alterada por outros usuários; "
                          "corrija as permissões (chmod 600).");
    QTest::newRow("missing") << QStringLiteral("remove")
                             << QStringLiteral("A chave do repositório em \"%1\" não existe; as chaves privadas "
                                               "guardadas não podem ser lidas sem ela.");
    QTest::newRow("another key") << QStringLiteral("replace")
                                 << QStringLiteral("A chave privada guardada não pôde ser decifrada: a chave do "
                                                   "repositório em \"%1\" não é a que a cifrou, ou o repositório "
                                                   "foi alterado.");
    QTest::newRow("cut short") << QStringLiteral("truncate")
                               << QStringLiteral("A chave do repositório em \"%1\" está danificada: deve ter 32 "
                                                 "bytes.");
}

// Stores a key, damages the store key file in one way and checks that reading the key reports
// exactly that damage.
void StoreKeysTest::damagedStoreKey() {
    QFETCH(QString, damage);
    QFETCH(QString, message);
    const testpki::Issued owner = MakeIssued(QStringLiteral("Dona"));
    AddToStore(QStringLiteral("My"), owner.certificateDer, owner.privateKeyDer);
    const QString keyFile = StoreKeyFile();
    QFile file(keyFile);
    if (damage == QLatin1String("chmod")) {
        // Gives mode 0604: the content is intact and still readable by the owner, so the
        // permissions alone cause the refusal.
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    } else if (damage == QLatin1String("remove")) {
        QVERIFY(file.remove());
    } else {
        // Truncating keeps the existing file and its 0600 mode, so the permission message cannot
        // come up in place of the expected one.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A replacement of 32 bytes has the right length and fails only when the stored key is
        // decrypted; one of 31 bytes is refused for its length.
        file.write(damage == QLatin1String("replace") ? QByteArray(32, 'k') : QByteArray(31, 'k'));
        file.close();
    }
    QCOMPARE(ServiceErrorOf([&] { storage::PrivateKeyFor(X509Of(owner.certificateDer).get()); }), message.arg(keyFile));
    // Listing needs no key.
    QVERIFY(ItemOf(QStringLiteral("My"), 1)->HasPrivateKey());
    // Storing a new key needs the store key as well, so it is refused with the same message. The
    // count of 1 shows that the second certificate did not go in without its key.
    if (damage == QLatin1String("chmod")) {
        const testpki::Issued another = MakeIssued(QStringLiteral("Outra"));
        QCOMPARE_SERVICE_ERROR([&] { AddToStore(QStringLiteral("My"), another.certificateDer, another.privateKeyDer); },
                    message.arg(keyFile));
        QCOMPARE(OpenStore(QStringLiteral("My"))->Certificates()->Count(), 1);
    }
}

QTEST_GUILESS_MAIN(StoreKeysTest)
#include "tst_store_keys.moc"
