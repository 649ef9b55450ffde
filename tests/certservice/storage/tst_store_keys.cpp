// Private keys kept apart from the certificates: which certificates have
// one, the exportable flag, mismatched and damaged keys, the store key file,
// and that no key is ever in the database in the clear.

#include "TestFiles.h"
#include "TestStores.h"

#include "StoreDatabase.h"
#include "StoreAdmin.h"
#include "TestPki.h"
#include "certificate/Certificate.h"
#include "storage/KeyVault.h"
#include "storage/StoreRepository.h"

#include <openssl/core_names.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTest>

#include "ServiceErrors.h"

#include <QDir>

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

using namespace certservice;
using storetest::ItemOf;
using storetest::OpenStore;
using testfiles::ReadAll;

namespace {

// Builds a certificate with its key for a test. The common name is the only subject field set, and
// the checks through storetest::Names tell the entries of a store apart by it. Without a second
// argument the key is EC P-256.
testpki::Issued MakeIssued(const QString& commonName, testpki::KeyKind key = testpki::KeyKind::EcP256) {
    testpki::CertificateProfile profile;
    profile.subject = {{QStringLiteral("CN"), commonName}};
    profile.key = key;
    return testpki::Make(profile);
}

// d2i_AutoPrivateKey works out the key type from the DER itself, so the same call reads EC and RSA
// keys. It moves the pointer it is given past what it has read, hence the local cursor. Data it
// can't parse gives a null pointer.
EvpPkeyPtr KeyOf(const QByteArray& pkcs8) {
    const auto* cursor = reinterpret_cast<const unsigned char*>(pkcs8.constData());
    return EvpPkeyPtr(d2i_AutoPrivateKey(nullptr, &cursor, pkcs8.size()));
}

// The key in its algorithm's own DER form (ECPrivateKey, RSAPrivateKey).
QByteArray Traditional(const QByteArray& pkcs8) {
    const EvpPkeyPtr key = KeyOf(pkcs8);
    // With a null pointer here i2d_PrivateKey allocates the buffer itself. QByteArray takes a
    // copy, so the buffer can and must be released with OPENSSL_free before returning.
    unsigned char* out = nullptr;
    const int length = i2d_PrivateKey(key.get(), &out);
    QByteArray der(reinterpret_cast<const char*>(out), length);
    OPENSSL_free(out);
    return der;
}

X509Ptr X509Of(const QByteArray& der) {
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.constData());
    return X509Ptr(d2i_X509(nullptr, &cursor, der.size()));
}

// Reads one number of a key, such as the EC scalar or an RSA prime, as big-endian bytes. DER
// stores its numbers in the same byte order, so the result can be searched for directly in a file.
// A parameter that the key doesn't have gives an empty array.
QByteArray BignumParameter(const QByteArray& pkcs8, const char* name) {
    const EvpPkeyPtr key = KeyOf(pkcs8);
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key.get(), name, &raw) != 1) {
        return {};
    }
    // EVP_PKEY_get_bn_param allocates the number when it is passed a null BIGNUM, so the caller
    // owns it from here on.
    const BignumPtr number(raw);
    QByteArray bytes(BN_num_bytes(number.get()), '\0');
    BN_bn2bin(number.get(), reinterpret_cast<unsigned char*>(bytes.data()));
    return bytes;
}

// Permission bits of a file or folder, including setuid, setgid and sticky, so a comparison with
// 0600 or 0700 is exact. A path that can't be read gives -1, which equals no mode, so a missing
// file fails the comparison.
int ModeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// Worked out from the current paths on each call, so it follows whatever folders init has set for
// the running row.
QString StoreKeyFile() {
    return CurrentPaths().configFolder + QStringLiteral("/store.key");
}

QString Hex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex());
}

// SHA-256 of the certificate's whole SubjectPublicKeyInfo in DER, which covers the algorithm
// identifier as well as the key bits. It has to equal the public_key_hash column: the SQL of these
// tests picks its rows by it. The X509_PUBKEY still belongs to the certificate and isn't freed
// here, while the encoded bytes are.
QByteArray PublicKeyHashOf(const QByteArray& certificateDer) {
    const X509Ptr x509 = X509Of(certificateDer);
    unsigned char* spki = nullptr;
    const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(x509.get()), &spki);
    const QByteArray hash = QCryptographicHash::hash(QByteArray(reinterpret_cast<const char*>(spki), length),
                                                     QCryptographicHash::Sha256);
    OPENSSL_free(spki);
    return hash;
}

// The private_key row of a key as the versions before the bound flag wrote
// it: AES-256-GCM of the PKCS#8 under the store key, with only the public
// key hash as the additional data.
QByteArray SealedTheOldWay(const QByteArray& pkcs8, const QByteArray& publicKeyHash) {
    // The store key must already exist, so a key has to be added to a store before this is called.
    // OpenSSL takes the key as a bare pointer and reads 32 bytes from it for AES-256.
    const QByteArray storeKey = ReadAll(StoreKeyFile());
    // Twelve bytes is the default nonce length of GCM, so the length needn't be set on the
    // context.
    const QByteArray nonce = QByteArray::fromHex("00112233445566778899aabb");
    EvpCipherCtxPtr context(EVP_CIPHER_CTX_new());
    const auto bytes = [](const QByteArray& data) { return reinterpret_cast<const unsigned char*>(data.constData()); };
    // GCM adds no padding: the ciphertext is as long as the PKCS#8 data, and the 16-byte tag is
    // kept apart from it.
    QByteArray ciphertext(pkcs8.size(), '\0');
    QByteArray tag(16, '\0');
    int written = 0;
    int last = 0;
    // The order is fixed by GCM. Key and nonce come first, then the additional data, passed with a
    // null output so that it is authenticated but not encrypted, then the plaintext. The tag can
    // be fetched only after the final call, which writes no bytes in this mode and so gets a null
    // output. A failure at any step gives an empty result, which the caller checks.
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes(storeKey), bytes(nonce)) != 1 ||
        EVP_EncryptUpdate(context.get(), nullptr, &written, bytes(publicKeyHash), int(publicKeyHash.size())) != 1 ||
        EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(ciphertext.data()), &written,
                          bytes(pkcs8), int(pkcs8.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), nullptr, &last) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, 16, tag.data()) != 1) {
        return {};
    }
    // An UPDATE, so the row must be there already. Its exportable column isn't touched and keeps
    // the value that AddToStore gave it. The values go in as SQLite blob literals, x'..' around
    // hex digits.
    return QStringLiteral("UPDATE private_key SET nonce = x'%1', ciphertext = x'%2', tag = x'%3' "
                          "WHERE public_key_hash = x'%4';")
        .arg(Hex(nonce), Hex(ciphertext), Hex(tag), Hex(publicKeyHash))
        .toLatin1();
}

// The binding column of one key's row, as text. The tests expect "1" for a key sealed with only
// the public key hash as additional data and "2" once the exportable flag is bound too.
QString BindingOf(const QByteArray& publicKeyHash) {
    return storetest::QueryText(
        QStringLiteral("SELECT binding FROM private_key WHERE public_key_hash = x'%1'")
            .arg(Hex(publicKeyHash))
            .toLatin1());
}

// Expected message when the stored bytes fail to decrypt; %1 takes the path of the store key file.
// The same text covers a wrong store key and a changed row, since a failed GCM tag doesn't tell
// which of the two it was.
const QString kKeyDoesNotOpen = QStringLiteral(
    "A chave privada guardada não pôde ser decifrada: a chave do repositório em \"%1\" não é a que a cifrou, ou "
    "o repositório foi alterado.");


}  // namespace

// Qt Test runs the private slots in the order they are declared and feeds each test from the slot
// of the same name ending in _data. A new test needs its declaration here to run at all.
class StoreKeysTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every data row, not just once per test. Checks such as "no store
    // key file yet" or "one certificate in the store" depend on it, as rows would otherwise see
    // what earlier ones stored.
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
    void settingsFolderMadePrivate();
    void tamperedKeyRowDoesNotOpen_data();
    void tamperedKeyRowDoesNotOpen();
    void keysSealedBeforeTheFlagWasBound_data();
    void keysSealedBeforeTheFlagWasBound();
    void leftoversOfKeyCreationAreRemoved_data();
    void leftoversOfKeyCreationAreRemoved();
};

void StoreKeysTest::onlyTheCertificateWithAStoredKeyHasOne_data() {
    // The kind of key travels as an int and is cast back in the test, which spares the enum a
    // metatype registration.
    QTest::addColumn<int>("keyKind");
    QTest::addColumn<bool>("pkcs8");
    QTest::newRow("EC, PKCS#8") << int(testpki::KeyKind::EcP256) << true;
    QTest::newRow("EC, traditional") << int(testpki::KeyKind::EcP256) << false;
    QTest::newRow("RSA, PKCS#8") << int(testpki::KeyKind::Rsa2048) << true;
    QTest::newRow("RSA, traditional") << int(testpki::KeyKind::Rsa2048) << false;
}

// The certificate with the key is added between two without one, so a key attributed to the wrong
// entry, or to the whole store, would show up. Items are counted from 1 in the order they were
// added, which puts the owner at 2.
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

    const auto stored = storage::PrivateKeyFor(X509Of(owner.certificateDer).get());
    QVERIFY(stored.has_value());
    // EVP_PKEY_eq returns 1 only for equal keys. Different keys give 0 and different key types a
    // negative number, so the result is compared with 1 and not used as a truth value.
    QCOMPARE(EVP_PKEY_eq(stored->key.get(), KeyOf(owner.privateKeyDer).get()), 1);
    QVERIFY(!storage::PrivateKeyFor(X509Of(before.certificateDer).get()).has_value());

    // AddToStore has made both the file and its folder by now. The mode is part of what the store
    // demands: damagedStoreKey shows that a key file readable by others is refused.
    QCOMPARE(ModeOf(StoreKeyFile()), 0600);
    QCOMPARE(ModeOf(CurrentPaths().configFolder), 0700);
    QCOMPARE(ReadAll(StoreKeyFile()).size(), 32);
}

// Each value in the list is one call to AddToStore with the same certificate and key, and the
// second column is the flag expected at the end. The first call decides: {false, true} stores
// false, the second call leaves it alone, and the result is false.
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
    for (bool flag : added) {
        AddToStore(QStringLiteral("My"), owner.certificateDer, owner.privateKeyDer, flag);
    }
    const auto stored = storage::PrivateKeyFor(X509Of(owner.certificateDer).get());
    QVERIFY(stored.has_value());
    QCOMPARE(stored->exportable, exportable);
}

// The first two rows hold well-formed keys that don't belong to the certificate, one of the same
// type and one of another. The third can't be parsed as a key, and so has a message of its own.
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
    QCOMPARE(ServiceErrorOf([&] { AddToStore(QStringLiteral("My"), owner.certificateDer, key); }), message);
    // Neither the certificate nor a key went in.
    QCOMPARE(OpenStore(QStringLiteral("My"))->Certificates()->Count(), 0);
    // The missing file shows that the key is checked against the certificate before a store key is
    // created for it.
    QVERIFY(!QFile::exists(StoreKeyFile()));
}

// Removal takes away the certificate's entry but leaves the sealed key, which is found again
// through the public key. Adding the same certificate later is therefore enough to bring its key
// back.
void StoreKeysTest::removedCertificateKeepsItsKey() {
    const testpki::Issued owner = MakeIssued(QStringLiteral("Dona"));
    const testpki::Issued other = MakeIssued(QStringLiteral("Outra"));
    AddToStore(QStringLiteral("My"), owner.certificateDer, owner.privateKeyDer, false);
    AddToStore(QStringLiteral("My"), other.certificateDer);
    // RemoveCertificate finds the entry by the SHA-1 of the whole certificate in DER. The second
    // call returns false because nothing with that hash is left in the store.
    const QByteArray sha1 = QCryptographicHash::hash(owner.certificateDer, QCryptographicHash::Sha1);

    QVERIFY(storage::RemoveCertificate(QStringLiteral("My"), sha1));
    QVERIFY(!storage::RemoveCertificate(QStringLiteral("My"), sha1));
    QCOMPARE(storetest::Names(QStringLiteral("My")), QStringList{QStringLiteral("Outra")});

    // Imported again without its key: the key is back, with its flag, and the
    // certificate comes last.
    AddToStore(QStringLiteral("My"), owner.certificateDer);
    QCOMPARE(storetest::Names(QStringLiteral("My")), QStringList({QStringLiteral("Outra"), QStringLiteral("Dona")}));
    QVERIFY(ItemOf(QStringLiteral("My"), 2)->HasPrivateKey());
    QVERIFY(!ItemOf(QStringLiteral("My"), 1)->HasPrivateKey());
    // The flag is the false of the first import; the second import passed neither a key nor a
    // flag.
    QCOMPARE(storage::PrivateKeyFor(X509Of(owner.certificateDer).get())->exportable, false);
}

// The second column names the OpenSSL parameter that holds the secret number of that kind of key:
// the private scalar for EC, the first prime for RSA.
void StoreKeysTest::noKeyInTheClear_data() {
    QTest::addColumn<int>("keyKind");
    QTest::addColumn<QByteArray>("secretParameter");
    QTest::newRow("EC private scalar") << int(testpki::KeyKind::EcP256) << QByteArray(OSSL_PKEY_PARAM_PRIV_KEY);
    QTest::newRow("RSA prime") << int(testpki::KeyKind::Rsa2048) << QByteArray(OSSL_PKEY_PARAM_RSA_FACTOR1);
}

void StoreKeysTest::noKeyInTheClear() {
    QFETCH(int, keyKind);
    QFETCH(QByteArray, secretParameter);
    const testpki::Issued owner = MakeIssued(QStringLiteral("Dona"), testpki::KeyKind(keyKind));
    const QByteArray secret = BignumParameter(owner.privateKeyDer, secretParameter.constData());
    QVERIFY(secret.size() >= 32);
    // Bytes 4 to 19 of the number. Searching for a piece of the bare secret also catches a key
    // written in some encoding other than the two searched for as a whole.
    const QByteArray slice = secret.mid(4, 16);  // any part of it would do
    AddToStore(QStringLiteral("My"), owner.certificateDer, owner.privateKeyDer);
    AddToStore(QStringLiteral("AddressBook"), owner.certificateDer, owner.privateKeyDer);

    const QString database = CurrentPaths().dataFolder + QStringLiteral("/stores.sqlite");
    // Looks for the key in three forms: the PKCS#8 bytes, the algorithm's own DER and the slice of
    // the secret. A failed QVERIFY2 returns from the lambda only, so the test goes on to the next
    // file but is still recorded as failed.
    const auto expectNoKeyIn = [&](const QString& path) {
        const QByteArray bytes = ReadAll(path);
        QVERIFY2(!bytes.contains(owner.privateKeyDer), qPrintable(path));
        QVERIFY2(!bytes.contains(Traditional(owner.privateKeyDer)), qPrintable(path));
        QVERIFY2(!bytes.contains(slice), qPrintable(path));
    };
    // While the connection is open the commits sit in the write-ahead log.
    QVERIFY(ReadAll(database + QStringLiteral("-wal")).contains(owner.certificateDer));
    expectNoKeyIn(database + QStringLiteral("-wal"));
    expectNoKeyIn(database);
    // Closing the connection moves them into the database file.
    SetPaths(CurrentPaths());
    QVERIFY(ReadAll(database).contains(owner.certificateDer));
    expectNoKeyIn(database);
    QVERIFY(ItemOf(QStringLiteral("My"), 1)->HasPrivateKey());
}

// The damage column picks the branch in the test, and %1 in the message takes the path of the key
// file. The "another key" row alone lets a new key be added: 32 other bytes with the right
// permissions form a usable store key, which merely can't open what the earlier one sealed.
void StoreKeysTest::damagedStoreKey_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("addingAKeyFails");
    QTest::addColumn<QString>("message");
    QTest::newRow("readable by others")
        << QStringLiteral("chmod") << true
        << QStringLiteral("A chave do repositório em \"%1\" pode ser lida ou alterada por outros usuários; "
                          "corrija as permissões (chmod 600).");
    // Not yet restored from a backup, or another XDG_CONFIG_HOME: a new key
    // made now would leave the stored keys sealed under one that is gone.
    QTest::newRow("missing") << QStringLiteral("remove") << true
                             << QStringLiteral("A chave do repositório em \"%1\" não existe; as chaves privadas "
                                               "guardadas não podem ser lidas sem ela.");
    QTest::newRow("another key") << QStringLiteral("replace") << false
                                 << QStringLiteral("A chave privada guardada não pôde ser decifrada: a chave do "
                                                   "repositório em \"%1\" não é a que a cifrou, ou o repositório "
                                                   "foi alterado.");
    QTest::newRow("cut short") << QStringLiteral("truncate") << true
                               << QStringLiteral("A chave do repositório em \"%1\" está danificada: deve ter 32 "
                                                 "bytes.");
}

void StoreKeysTest::damagedStoreKey() {
    QFETCH(QString, damage);
    QFETCH(bool, addingAKeyFails);
    QFETCH(QString, message);
    const testpki::Issued owner = MakeIssued(QStringLiteral("Dona"));
    AddToStore(QStringLiteral("My"), owner.certificateDer, owner.privateKeyDer);
    const QString keyFile = StoreKeyFile();
    QFile file(keyFile);
    if (damage == QLatin1String("chmod")) {
        // Gives mode 0604. The content stays intact, so the permissions alone cause the refusal.
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    } else if (damage == QLatin1String("remove")) {
        QVERIFY(file.remove());
    } else {
        // Rewriting the existing file keeps its 0600 mode, so only the content is at fault: 32
        // bytes of 'k' make a valid key of the wrong value, 31 make one that is too short.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damage == QLatin1String("replace") ? QByteArray(32, 'k') : QByteArray(31, 'k'));
        file.close();
    }
    QCOMPARE(ServiceErrorOf([&] { storage::PrivateKeyFor(X509Of(owner.certificateDer).get()); }), message.arg(keyFile));
    // Listing needs no key.
    QVERIFY(ItemOf(QStringLiteral("My"), 1)->HasPrivateKey());
    if (addingAKeyFails) {
        // Nothing is written: neither the certificate, nor its key, nor a
        // new store key.
        const QByteArray keyBefore = ReadAll(keyFile);
        const testpki::Issued another = MakeIssued(QStringLiteral("Outra"));
        QCOMPARE_SERVICE_ERROR([&] { AddToStore(QStringLiteral("My"), another.certificateDer, another.privateKeyDer); },
                    message.arg(keyFile));
        QCOMPARE(OpenStore(QStringLiteral("My"))->Certificates()->Count(), 1);
        // The file must be as the damage left it: still missing after "remove", still there with
        // the same bytes otherwise. A store key created on this failed attempt would show here.
        QCOMPARE(QFile::exists(keyFile), damage != QLatin1String("remove"));
        QCOMPARE(ReadAll(keyFile), keyBefore);
        // A certificate without a key needs no store key.
        AddToStore(QStringLiteral("My"), another.certificateDer);
        QVERIFY(!ItemOf(QStringLiteral("My"), 2)->HasPrivateKey());
    }
}

// A settings folder that others may look into (as a settings file's first
// write leaves it, 0755) is made the user's alone before the store key goes
// in.
void StoreKeysTest::settingsFolderMadePrivate() {
    // The folder is made before anything is stored, so that AddToStore meets an existing folder
    // with open permissions and has to tighten it, not just create a private one.
    const QString folder = CurrentPaths().configFolder;
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    const testpki::Issued owner = MakeIssued(QStringLiteral("Dona"));
    AddToStore(QStringLiteral("My"), owner.certificateDer, owner.privateKeyDer);
    QCOMPARE(ModeOf(folder), 0700);
    QCOMPARE(ModeOf(StoreKeyFile()), 0600);

}

// Each row changes the private_key table behind the service's back. The exportable flag and the
// public key hash are both authenticated along with the sealed key, so changing the flag, or
// moving sealed bytes under another hash, makes decryption fail.
void StoreKeysTest::tamperedKeyRowDoesNotOpen_data() {
    QTest::addColumn<bool>("exportable");
    QTest::addColumn<QByteArray>("tampering");  // SQL; ?owner and ?other stand for the two keys' hashes
    // The flag decides whether the key may leave the store in a PFX: a
    // change in the file must not pass for the user's choice.
    QTest::newRow("made exportable")
        << false << QByteArray("UPDATE private_key SET exportable = 1 WHERE public_key_hash = ?owner");
    QTest::newRow("made not exportable")
        << true << QByteArray("UPDATE private_key SET exportable = 0 WHERE public_key_hash = ?owner");
    // Another key's sealed bytes under this key's public key.
    QTest::newRow("another key's row") << true << QByteArray(
        "UPDATE private_key SET (nonce, ciphertext, tag) = "
        "(SELECT nonce, ciphertext, tag FROM private_key WHERE public_key_hash = ?other) "
        "WHERE public_key_hash = ?owner");
}

void StoreKeysTest::tamperedKeyRowDoesNotOpen() {
    QFETCH(bool, exportable);
    QFETCH(QByteArray, tampering);
    const testpki::Issued owner = MakeIssued(QStringLiteral("Dona"));
    const testpki::Issued other = MakeIssued(QStringLiteral("Outra"));
    // Both keys get the same flag. In the row that copies one key's sealed bytes over the other's,
    // the public key hash is then the only thing that doesn't match.
    AddToStore(QStringLiteral("My"), owner.certificateDer, owner.privateKeyDer, exportable);
    AddToStore(QStringLiteral("My"), other.certificateDer, other.privateKeyDer, exportable);
    // Opening the key first shows that the error further down comes from the tampering and not
    // from the setup.
    QCOMPARE(storage::PrivateKeyFor(X509Of(owner.certificateDer).get())->exportable, exportable);
    // The marks are replaced as text by blob literals before the SQL runs; they aren't bound
    // parameters. A statement without ?other is left unchanged by the second call.
    tampering.replace("?owner", "x'" + Hex(PublicKeyHashOf(owner.certificateDer)).toLatin1() + "'");
    tampering.replace("?other", "x'" + Hex(PublicKeyHashOf(other.certificateDer)).toLatin1() + "'");
    QVERIFY(storetest::RunSql(tampering));

    QCOMPARE_SERVICE_ERROR([&] { storage::PrivateKeyFor(X509Of(owner.certificateDer).get()); },
                           kKeyDoesNotOpen.arg(StoreKeyFile()));
    // The untouched key still opens.
    QCOMPARE(storage::PrivateKeyFor(X509Of(other.certificateDer).get())->exportable, exportable);
}

void StoreKeysTest::keysSealedBeforeTheFlagWasBound_data() {
    QTest::addColumn<bool>("exportable");
    QTest::addColumn<bool>("storeKeyAtOpening");
    QTest::newRow("store key at hand: sealed again, exportable") << true << true;
    QTest::newRow("store key at hand: sealed again, not exportable") << false << true;
    // Restored from a backup after the database was opened: the old
    // binding still opens the key, and it is sealed again at the next start.
    QTest::newRow("store key restored later") << false << false;
}

// Follows a key sealed under the old binding through two restarts. With the store key present, the
// first restart seals it again (binding 2). With the store key absent, the row stays at binding 1
// until a restart that finds the key file. In both cases the key and its flag must come through
// unchanged.
void StoreKeysTest::keysSealedBeforeTheFlagWasBound() {
    QFETCH(bool, exportable);
    QFETCH(bool, storeKeyAtOpening);
    const testpki::Issued owner = MakeIssued(QStringLiteral("Dona"));
    AddToStore(QStringLiteral("My"), owner.certificateDer, owner.privateKeyDer, exportable);
    const QByteArray publicKeyHash = PublicKeyHashOf(owner.certificateDer);
    // Must come after AddToStore, which creates both the store key this reads and the row that its
    // UPDATE changes.
    const QByteArray oldRow = SealedTheOldWay(owner.privateKeyDer, publicKeyHash);
    QVERIFY(!oldRow.isEmpty());
    QVERIFY(storetest::RunSql(oldRow));
    // Setting the schema back as well makes the next opening treat the database as one that still
    // has to be upgraded.
    QVERIFY(storetest::MakeSchemaVersion(2));

    // Read before the file may be removed: these exact bytes are written back later, and any
    // others couldn't open the row.
    const QByteArray storeKey = ReadAll(StoreKeyFile());
    if (!storeKeyAtOpening) {
        QVERIFY(QFile::remove(StoreKeyFile()));
    }
    SetPaths(CurrentPaths());
    // Besides checking that the key is still listed, reading an item makes sure the store has been
    // opened again before its binding is looked at.
    QVERIFY(ItemOf(QStringLiteral("My"), 1)->HasPrivateKey());
    QCOMPARE(BindingOf(publicKeyHash), storeKeyAtOpening ? QStringLiteral("2") : QStringLiteral("1"));
    if (!storeKeyAtOpening) {
        QFile file(StoreKeyFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(storeKey);
        file.close();
        // A newly created file gets its mode from the umask, and a store key that others can read
        // is refused, so 0600 is set explicitly.
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }
    // In the row with the key restored later, the binding is still 1 at this point, so this call
    // opens the key with only the public key hash as additional data.
    const auto stored = storage::PrivateKeyFor(X509Of(owner.certificateDer).get());
    QVERIFY(stored.has_value());
    QCOMPARE(EVP_PKEY_eq(stored->key.get(), KeyOf(owner.privateKeyDer).get()), 1);
    QCOMPARE(stored->exportable, exportable);

    // Sealed again at the next start, and from then on the flag is bound.
    SetPaths(CurrentPaths());
    QVERIFY(ItemOf(QStringLiteral("My"), 1)->HasPrivateKey());
    QCOMPARE(BindingOf(publicKeyHash), QStringLiteral("2"));
    QCOMPARE(storage::PrivateKeyFor(X509Of(owner.certificateDer).get())->exportable, exportable);
    // Flips the flag to the opposite of what was stored. No WHERE is needed, as this store holds a
    // single key. Under binding 1 the change would go unnoticed, because the flag wasn't part of
    // the authenticated data.
    QVERIFY(storetest::RunSql(exportable ? "UPDATE private_key SET exportable = 0"
                                         : "UPDATE private_key SET exportable = 1"));
    QCOMPARE_SERVICE_ERROR([&] { storage::PrivateKeyFor(X509Of(owner.certificateDer).get()); },
                           kKeyDoesNotOpen.arg(StoreKeyFile()));
}

// The name column is the file put into the settings folder, kind says how the test creates it, and
// removed whether it must be gone after the next start. Most rows share one name, so that what
// decides there is the file itself: its type, owner, size, lock or content.
void StoreKeysTest::leftoversOfKeyCreationAreRemoved_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    // What a process killed between writing the key and linking it leaves.
    QTest::newRow("leftover") << QStringLiteral("store.key.Ab3xZ9") << QStringLiteral("file") << true;
    QTest::newRow("leftover with the store key beside it") << QStringLiteral("store.key.q1W2e3")
                                                           << QStringLiteral("file beside key") << true;
    // A process making the key right now holds its file locked.
    QTest::newRow("being written") << QStringLiteral("store.key.Ab3xZ9") << QStringLiteral("locked") << false;
    // Nothing else is touched, whatever its name.
    QTest::newRow("symbolic link") << QStringLiteral("store.key.Ab3xZ9") << QStringLiteral("link") << false;
    QTest::newRow("folder") << QStringLiteral("store.key.Ab3xZ9") << QStringLiteral("folder") << false;
    QTest::newRow("another user's") << QStringLiteral("store.key.Ab3xZ9") << QStringLiteral("foreign") << false;
    // Killed between the link and the unlink: a second name of the key itself.
    QTest::newRow("second name of the store key") << QStringLiteral("store.key.Ab3xZ9")
                                                  << QStringLiteral("hard link") << true;
    // Copies the user made of the key are not leftovers, whatever their name.
    QTest::newRow("copy of the store key") << QStringLiteral("store.key.Ab3xZ9") << QStringLiteral("copy") << false;
    // "backup" has six letters, just as many as "Ab3xZ9", so the length of the ending alone must
    // not mark a file as a leftover.
    QTest::newRow("word for a name") << QStringLiteral("store.key.backup") << QStringLiteral("file") << false;
    QTest::newRow("larger than a key") << QStringLiteral("store.key.Ab3xZ9") << QStringLiteral("large") << false;
    QTest::newRow("seven letters") << QStringLiteral("store.key.Ab3xZ9q") << QStringLiteral("file") << false;
    QTest::newRow("not a letter") << QStringLiteral("store.key.Ab-xZ9") << QStringLiteral("file") << false;
    QTest::newRow("other prefix") << QStringLiteral("chancela.Ab3xZ9") << QStringLiteral("file") << false;
}

void StoreKeysTest::leftoversOfKeyCreationAreRemoved() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    // chown to another user needs root, so without it this row is skipped and not counted as a
    // failure.
    if (kind == QLatin1String("foreign") && ::geteuid() != 0) {
        QSKIP("only root can give a file to another user");
    }
    const testpki::Issued owner = MakeIssued(QStringLiteral("Dona"));
    // These kinds need a real store key, to link to, to copy or to lie beside. In the other rows
    // the certificate is added without a key, which creates no store key file.
    const bool withStoreKey = kind == QLatin1String("file beside key") || kind == QLatin1String("hard link") ||
                              kind == QLatin1String("copy");
    if (withStoreKey) {
        AddToStore(QStringLiteral("My"), owner.certificateDer, owner.privateKeyDer);
    } else {
        AddToStore(QStringLiteral("My"), owner.certificateDer);
    }
    const QString folder = CurrentPaths().configFolder;
    // With no key stored, nothing so far need have created the folder. It is set to 0700, so its
    // permissions are the same in every row.
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    const QString path = folder + QLatin1Char('/') + name;
    const QString target = folder + QStringLiteral("/alvo");
    int lockedFd = -1;
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == QLatin1String("hard link")) {
        // A hard link is the same file under a second name, whereas the copy in the next branch is
        // a separate file with equal bytes. The first must be removed and the second kept, so
        // comparing contents isn't enough to tell them apart.
        QCOMPARE(::link(QFile::encodeName(StoreKeyFile()).constData(), QFile::encodeName(path).constData()), 0);
    } else if (kind == QLatin1String("copy")) {
        QVERIFY(QFile::copy(StoreKeyFile(), path));
    } else if (kind == QLatin1String("link")) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The target has the size of a key, so the link can't be passed over merely because of the
        // size behind it. The content is checked at the end, to show that cleaning up didn't write
        // through the link.
        file.write(QByteArray(32, 's'));
        file.close();
        QVERIFY(QFile::link(target, path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(kind == QLatin1String("large") ? 4096 : 32, 's'));
        file.close();
        // With the mode at 0600, the plain files differ only in name, size, owner or lock.
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        if (kind == QLatin1String("foreign")) {
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        }
        if (kind == QLatin1String("locked")) {
            // A flock lock belongs to the open file description, not to the process. A second open
            // of the file, even in this same process, therefore finds it locked, which lets the
            // test play the other process itself.
            lockedFd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY(lockedFd >= 0);
            QCOMPARE(::flock(lockedFd, LOCK_EX), 0);
        }
    }

    SetPaths(CurrentPaths());  // the next start
    // Reading the names opens the store, and the clean-up has to be done by then. The lock is held
    // until after this call; closing the descriptor earlier would release it and turn the row into
    // an ordinary leftover.
    QCOMPARE(storetest::Names(QStringLiteral("My")), QStringList{QStringLiteral("Dona")});
    if (lockedFd >= 0) {
        ::close(lockedFd);
    }
    // QFileInfo::exists follows links and is false for one whose target is gone. The isSymLink
    // check counts such a link as still present.
    QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), !removed);
    if (kind == QLatin1String("link")) {
        QCOMPARE(ReadAll(target), QByteArray(32, 's'));
    }
    // Removing a leftover must not cost the store key itself. In the hard link row one of its two
    // names goes away, and the file has to remain under store.key and still open the stored key.
    if (withStoreKey) {
        QCOMPARE(ReadAll(StoreKeyFile()).size(), 32);
        QVERIFY(storage::PrivateKeyFor(X509Of(owner.certificateDer).get()).has_value());
    }
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc include belongs below
// the class because it is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(StoreKeysTest)
#include "tst_store_keys.moc"
