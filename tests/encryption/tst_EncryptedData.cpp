// Password encryption: every accepted cipher round-trips here and through
// openssl cms, openssl's messages open here, the refused pairs and the bad
// inputs each end with their own message.

#include "CertService.h"
#include "CipherRows.h"
#include "PeerTools.h"
#include "ServiceErrors.h"
#include "TestPki.h"

#include "cms/PasswordDerivationCost.h"

#include <openssl/x509.h>

#include <QRegularExpression>
#include <QTest>

using namespace certservice;

namespace {

// Not ASCII, so the UTF-8 form the message is keyed with is what openssl
// gets from its command line too.
const QString kPassword = QStringLiteral("senha-ção-€");

// Makes a Base64 message from a new object on each call, because a password serves for one message
// only. A service error from any step goes through to the caller, which is how refusedPairs() sees
// the refusals.
QString Encrypted(const QByteArray& content, int algorithm, int keyLength, const QString& password = kPassword) {
    auto encrypted = CoEncryptedData::Create();
    encrypted->SetContent(ContentString::FromBytes(content));
    encrypted->Algorithm()->SetName(algorithm);
    encrypted->Algorithm()->SetKeyLength(keyLength);
    encrypted->SetSecret(password, SecretType::Password);
    return encrypted->Encrypt(Encoding::Base64).ToQString();
}

// Opens a message given as the bytes of a file, whether PEM, bare Base64 or DER, and returns the
// content. A failure leaves as a service error, not as an empty result.
QByteArray Decrypted(const QByteArray& message, const QString& password = kPassword) {
    auto encrypted = CoEncryptedData::Create();
    // The menus' settings play no part in decryption.
    encrypted->Algorithm()->SetName(EncryptionAlgorithm::Des);
    // DES with 56 bits differs from nearly all the messages tested. An AES-256 message, for
    // example, opens here only if the cipher is taken from the message itself.
    encrypted->Algorithm()->SetKeyLength(KeyLength::Bits56);
    encrypted->SetSecret(password, SecretType::Password);
    encrypted->Decrypt(ContentString::FromBytes(message));
    return encrypted->Content().Bytes();
}

}  // namespace

// Qt Test runs the slots in the order declared, one at a time. That matters because they write
// fixed file names in one scratch folder, so rows running side by side would overwrite each
// other's files.
class EncryptedDataTest : public QObject {
    Q_OBJECT

private slots:
    void acceptedCiphersRoundTrip_data();
    void acceptedCiphersRoundTrip();
    void opensslMessagesOpen_data();
    void opensslMessagesOpen();
    void refusedPairs_data();
    void refusedPairs();
    void badInput_data();
    void badInput();
    void passwordIsUsedOnce();
    void base64Lines();
    void costlyDerivationIsRefused();
    void failureKinds_data();
    void failureKinds();
};

void EncryptedDataTest::acceptedCiphersRoundTrip_data() {
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<int>("keyLength");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<bool>("opensslReads");
    // The maximum rows pin down what that setting means: RC2 and RC4 with the maximum must work,
    // and AES maximum must print aes-256-cbc, the same as the 256-bit row.
    for (const CipherRow& row : AcceptedCiphers()) {
        QTest::newRow(row.name) << row.algorithm << row.keyLength << row.printed << row.opensslReads;
    }
}

// Checks each message in three steps: openssl names the expected cipher, this service opens it,
// and openssl opens it too. The first step is needed because a wrong cipher used on both sides
// would still round-trip.
void EncryptedDataTest::acceptedCiphersRoundTrip() {
    QFETCH(int, algorithm);
    QFETCH(int, keyLength);
    QFETCH(QString, printed);
    QFETCH(bool, opensslReads);
    // 768 bytes, the values 0 to 255 three times over. Zero bytes and line ends are among them, so
    // treating the content as text anywhere would show.
    const QByteArray content = peer::EveryByte();
    const QString message = Encrypted(content, algorithm, keyLength);
    const QByteArray der = peer::DerOf(message);
    QCOMPARE(peer::ContentCipherOf(der), printed);
    QCOMPARE(Decrypted(message.toLatin1()), content);

    // The cipher name and the service's own round trip have been checked by now, so a row openssl
    // cannot read still tests something.
    if (!opensslReads) {
        return;
    }
    const QString in = peer::WriteScratch(QStringLiteral("message.der"), der);
    const QString out = storetest::ScratchFolder() + QStringLiteral("/opened");
    // Without -binary openssl may treat the content as text and change its line ends, and the byte
    // comparison below would fail.
    const peer::Result opened = peer::OpenSsl({QStringLiteral("cms"), QStringLiteral("-decrypt"), QStringLiteral("-binary"),
                                               QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"), in,
                                               QStringLiteral("-out"), out, QStringLiteral("-pwri_password"), kPassword});
    // Check this before reading the output. Each row uses the same path and the same content, so a
    // file left by an earlier row would compare equal and hide a failed run.
    QVERIFY2(opened.exitCode == 0, opened.err.constData());
    QCOMPARE(peer::ReadScratch(out), content);
}

void EncryptedDataTest::opensslMessagesOpen_data() {
    QTest::addColumn<QString>("cipherOption");
    QTest::addColumn<QString>("outform");
    // openssl wraps the content key with the content cipher itself, so its
    // own messages use block ciphers; PEM armour, plain Base64 and DER all
    // open.
    QTest::newRow("AES-256, PEM") << "-aes-256-cbc" << "PEM";
    // BASE64 is a label of this test, not an openssl format; opensslMessagesOpen() turns it into
    // DER output that it encodes itself.
    QTest::newRow("AES-128, Base64") << "-aes-128-cbc" << "BASE64";
    QTest::newRow("3DES, DER") << "-des-ede3-cbc" << "DER";
    QTest::newRow("DES, Base64") << "-des-cbc" << "BASE64";
    QTest::newRow("RC2-40, PEM") << "-rc2-40-cbc" << "PEM";
}

void EncryptedDataTest::opensslMessagesOpen() {
    QFETCH(QString, cipherOption);
    QFETCH(QString, outform);
    const QByteArray content = peer::EveryByte();
    const QString in = peer::WriteScratch(QStringLiteral("plain"), content);
    const QString out = storetest::ScratchFolder() + QStringLiteral("/made");
    const bool base64 = outform == QLatin1String("BASE64");
    const peer::Result made = peer::OpenSsl(
        {QStringLiteral("cms"), QStringLiteral("-encrypt"), QStringLiteral("-binary"), cipherOption,
         QStringLiteral("-pwri_password"), kPassword, QStringLiteral("-in"), in, QStringLiteral("-outform"),
         base64 ? QStringLiteral("DER") : outform, QStringLiteral("-out"), out});
    // As in the round trip, a file left by an earlier row would open correctly, so a failed
    // openssl run has to stop the test here.
    QVERIFY2(made.exitCode == 0, made.err.constData());
    QByteArray message = peer::ReadScratch(out);
    if (base64) {
        // toBase64() writes one unbroken line, so this also covers Base64 without line breaks or
        // armour.
        message = message.toBase64();
    }
    QCOMPARE(Decrypted(message), content);
}

void EncryptedDataTest::refusedPairs_data() {
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<int>("keyLength");
    QTest::addColumn<QString>("message");
    namespace A = EncryptionAlgorithm;
    namespace L = KeyLength;
    // Every pair outside the policy's table, so none is quietly replaced by
    // a nearby key length.
    QTest::newRow("RC2 192") << A::Rc2 << L::Bits192 << "O algoritmo RC2 não aceita chave de 192 bits.";
    QTest::newRow("RC2 256") << A::Rc2 << L::Bits256 << "O algoritmo RC2 não aceita chave de 256 bits.";
    QTest::newRow("RC4 192") << A::Rc4 << L::Bits192 << "O algoritmo RC4 não aceita chave de 192 bits.";
    QTest::newRow("RC4 256") << A::Rc4 << L::Bits256 << "O algoritmo RC4 não aceita chave de 256 bits.";
    QTest::newRow("DES 40") << A::Des << L::Bits40 << "O algoritmo DES não aceita chave de 40 bits.";
    QTest::newRow("DES 128") << A::Des << L::Bits128 << "O algoritmo DES não aceita chave de 128 bits.";
    QTest::newRow("DES 192") << A::Des << L::Bits192 << "O algoritmo DES não aceita chave de 192 bits.";
    QTest::newRow("DES 256") << A::Des << L::Bits256 << "O algoritmo DES não aceita chave de 256 bits.";
    QTest::newRow("3DES 40") << A::TripleDes << L::Bits40 << "O algoritmo 3DES não aceita chave de 40 bits.";
    QTest::newRow("3DES 56") << A::TripleDes << L::Bits56 << "O algoritmo 3DES não aceita chave de 56 bits.";
    QTest::newRow("3DES 128") << A::TripleDes << L::Bits128 << "O algoritmo 3DES não aceita chave de 128 bits.";
    QTest::newRow("3DES 256") << A::TripleDes << L::Bits256 << "O algoritmo 3DES não aceita chave de 256 bits.";
    QTest::newRow("AES 40") << A::Aes << L::Bits40 << "O algoritmo AES não aceita chave de 40 bits.";
    QTest::newRow("AES 56") << A::Aes << L::Bits56 << "O algoritmo AES não aceita chave de 56 bits.";
}

void EncryptedDataTest::refusedPairs() {
    QFETCH(int, algorithm);
    QFETCH(int, keyLength);
    QFETCH(QString, message);
    // The action runs twice, here for the text and below for the kind. Each run builds its own
    // object, so the first refusal cannot affect the second.
    QCOMPARE_SERVICE_ERROR([&] { Encrypted("conteúdo", algorithm, keyLength); }, message);
    QCOMPARE_SERVICE_ERROR_KIND([&] { Encrypted("conteúdo", algorithm, keyLength); }, ErrorKind::UnsupportedChoice);
}

void EncryptedDataTest::badInput_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");

    // The messages are made once here and shared by the rows; the password is the default,
    // kPassword.
    const QByteArray good = Encrypted("conteúdo secreto", EncryptionAlgorithm::Aes, KeyLength::Bits256).toLatin1();
    // RC4 has no padding to fail on: the password check alone must stop a
    // wrong password from giving garbage.
    const QByteArray stream = Encrypted("conteúdo secreto", EncryptionAlgorithm::Rc4, KeyLength::Bits128).toLatin1();
    // The text ends with a line break, so split() gives an empty last element. Dropping three
    // elements therefore removes that one and two real lines. What stays is whole lines of 64
    // characters, or 16 complete Base64 groups each, so it still decodes and the loss must be
    // noticed in the message structure.
    QList<QByteArray> lines = good.split('\n');
    const QByteArray cutShort = good.left(good.size() / 2);
    lines.resize(lines.size() - 3);
    const QByteArray lastLinesGone = lines.join('\n') + '\n';

    // This certificate serves two rows: as the recipient of an openssl envelope, and as a file
    // that is no message at all.
    const testpki::Issued someone = testpki::MakeSigner(QStringLiteral("Alguém"), testpki::MakeRoot(QStringLiteral("Raiz")));
    const QString certificate = peer::WriteScratch(QStringLiteral("someone.pem"), someone.certificatePem().toLatin1());
    const QString plain = peer::WriteScratch(QStringLiteral("plain"), "conteúdo");
    const QString envelope = storetest::ScratchFolder() + QStringLiteral("/envelope.der");
    const peer::Result made = peer::OpenSsl({QStringLiteral("cms"), QStringLiteral("-encrypt"), QStringLiteral("-aes256"),
                                             QStringLiteral("-in"), plain, QStringLiteral("-outform"), QStringLiteral("DER"),
                                             QStringLiteral("-out"), envelope, certificate});
    // On failure this returns before any row is added, so no row runs with a missing envelope.
    QVERIFY2(made.exitCode == 0, made.err.constData());

    const QString wrong = QStringLiteral("A senha está incorreta.");
    const QString damaged = QStringLiteral("A mensagem criptografada está danificada ou incompleta.");
    QTest::newRow("wrong password") << good << "outra senha" << wrong;
    QTest::newRow("wrong password, stream cipher") << stream << "outra senha" << wrong;
    // Only the letters change; the password is compared as typed, with no case folding.
    QTest::newRow("password differs in case") << good << kPassword.toUpper() << wrong;
    // A cancelled prompt gives an empty password.
    QTest::newRow("empty password") << good << "" << "Nenhuma senha foi informada.";
    QTest::newRow("Base64 cut mid-group") << cutShort << kPassword << damaged;
    QTest::newRow("last lines missing") << lastLinesGone << kPassword << damaged;
    QTest::newRow("plain text") << QByteArray("isto não é uma mensagem") << kPassword
                                << "O arquivo não é uma mensagem criptografada: o texto não é Base64.";
    QTest::newRow("empty file") << QByteArray() << kPassword << "A mensagem criptografada está vazia.";
    // Valid Base64 passes the text check, so the error is the one for damage and not the one for
    // text that is not Base64.
    QTest::newRow("Base64 of something else") << QByteArray("aGDyfC4hg91ruPR=\r\n") << kPassword << damaged;
    // A well-formed message of the right family but with no password recipient gets its own text,
    // so the user is not told that the file is damaged.
    QTest::newRow("an envelope for a certificate") << peer::ReadScratch(envelope).toBase64() << kPassword
                                                   << "O arquivo não é uma mensagem criptografada com senha.";
    QTest::newRow("a certificate") << someone.certificateDer.toBase64() << kPassword
                                   << damaged;
}

void EncryptedDataTest::badInput() {
    QFETCH(QByteArray, message);
    QFETCH(QString, password);
    QFETCH(QString, error);
    auto encrypted = CoEncryptedData::Create();
    encrypted->SetSecret(password, SecretType::Password);
    QCOMPARE_SERVICE_ERROR([&] { encrypted->Decrypt(ContentString::FromBytes(message)); }, error);
    // A failed Decrypt must leave no content behind, not even part of it.
    QVERIFY(encrypted->Content().IsEmpty());
}

void EncryptedDataTest::passwordIsUsedOnce() {
    // The password is wiped once a message is made with it: a second
    // Encrypt has none, rather than a stale copy kept in memory.
    auto encrypted = CoEncryptedData::Create();
    // The content is set once for the whole test: the refused attempts below must leave it in
    // place for the one that succeeds.
    encrypted->SetContent(ContentString::FromBytes("abc"));
    QCOMPARE_SERVICE_ERROR([&] { encrypted->Encrypt(Encoding::Base64); }, QStringLiteral("Nenhuma senha foi informada."));
    encrypted->SetSecret(QString(), SecretType::Password);
    // SetSecret() accepts the empty password and Encrypt() refuses it, with a text different from
    // the one for no password set. Decrypt() uses the "Nenhuma senha" text for an empty password,
    // as badInput_data() expects.
    QCOMPARE_SERVICE_ERROR([&] { encrypted->Encrypt(Encoding::Base64); }, QStringLiteral("A senha não pode ser vazia."));
    encrypted->SetSecret(kPassword, SecretType::Password);
    const QString message = encrypted->Encrypt(Encoding::Base64).ToQString();
    QCOMPARE_SERVICE_ERROR([&] { encrypted->Encrypt(Encoding::Base64); }, QStringLiteral("Nenhuma senha foi informada."));
    QCOMPARE(Decrypted(message.toLatin1()), QByteArray("abc"));
    // An unknown secret type is refused by SetSecret() itself, without waiting for Encrypt().
    QCOMPARE_SERVICE_ERROR([&] { encrypted->SetSecret(kPassword, 1); }, QStringLiteral("Tipo de segredo desconhecido (1)."));
}

void EncryptedDataTest::base64Lines() {
    // 5000 bytes at 48 bytes per line of 64 characters need at least 105 lines, enough to test the
    // full lines as well as the last.
    const QString message = Encrypted(QByteArray(5000, 'x'), EncryptionAlgorithm::Aes, KeyLength::Bits128);
    QVERIFY(message.endsWith(QLatin1String("\r\n")));
    // The final CRLF is cut first; otherwise split() would add an empty line, which the pattern
    // below rejects.
    const QStringList lines = message.chopped(2).split(QStringLiteral("\r\n"));
    QVERIFY(lines.size() > 2);
    const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/=]+$"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QVERIFY2(base64.match(lines[i]).hasMatch(), qPrintable(lines[i]));
        // Every line but the last has exactly 64 characters; the last may be shorter.
        QVERIFY(i + 1 == lines.size() ? lines[i].size() <= 64 : lines[i].size() == 64);
    }
}

// A message names its own PBKDF2 round count, paid before a wrong password
// shows: one past the bound is refused at once, before any derivation,
// instead of holding the program for hours.
void EncryptedDataTest::costlyDerivationIsRefused() {
    // One round past the bound, and the bound itself, after the OID as a
    // password recipient carries them (a whole message asking that many
    // rounds would cost them to make).
    const auto derivation = [](long rounds) {
        PBKDF2PARAM* parameters = PBKDF2PARAM_new();
        // The parameters take over this salt when it is stored in them, and PBKDF2PARAM_free()
        // releases it with the rest. Freeing it separately would free it twice.
        ASN1_OCTET_STRING* salt = ASN1_OCTET_STRING_new();
        ASN1_OCTET_STRING_set(salt, reinterpret_cast<const unsigned char*>("salgado!"), 8);
        parameters->salt->type = V_ASN1_OCTET_STRING;
        parameters->salt->value.octet_string = salt;
        ASN1_INTEGER_set(parameters->iter, rounds);
        // A null pointer makes i2d_PBKDF2PARAM() allocate the buffer. The bytes are copied into
        // the QByteArray before OPENSSL_free() releases it.
        unsigned char* encoded = nullptr;
        const int length = i2d_PBKDF2PARAM(parameters, &encoded);
        QByteArray bytes = QByteArray::fromHex("06092A864886F70D01050C") +
                           QByteArray(reinterpret_cast<const char*>(encoded), length);
        OPENSSL_free(encoded);
        PBKDF2PARAM_free(parameters);
        return bytes;
    };
    // The check is called directly, with no derivation, so a count of ten million costs no time
    // here.
    QCOMPARE_SERVICE_ERROR([&] { cms::RefuseCostlyPasswordDerivation(derivation(cms::kMaximumPbkdf2Iterations + 1)); },
                           QStringLiteral("A mensagem pede 10000001 iterações para derivar a chave da senha, mais do "
                                          "que as 10000000 aceitas; ela não foi aberta."));
    // The bound is inclusive: 10000000 rounds pass and 10000001 do not.
    QCOMPARE_SERVICE_ERROR([&] { cms::RefuseCostlyPasswordDerivation(derivation(cms::kMaximumPbkdf2Iterations)); },
                           kNoServiceError);
}

// What a caller acts on: a wrong or missing password apart from a file that
// is no message and one that is damaged.
void EncryptedDataTest::failureKinds_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("password");
    QTest::addColumn<ErrorKind>("kind");
    const QByteArray good = Encrypted("conteúdo", EncryptionAlgorithm::Aes, KeyLength::Bits128).toLatin1();
    QTest::newRow("wrong password") << good << "outra senha" << ErrorKind::WrongPassword;
    // A missing password has the same kind as a wrong one, though badInput_data() expects
    // different texts, so a caller can ask again in both cases.
    QTest::newRow("no password") << good << "" << ErrorKind::WrongPassword;
    QTest::newRow("not Base64") << QByteArray("isto não é uma mensagem") << kPassword << ErrorKind::Input;
    QTest::newRow("empty file") << QByteArray() << kPassword << ErrorKind::Input;
    // Half a message is Damaged, while text that is not Base64 and an empty file are Input.
    QTest::newRow("cut short") << good.left(good.size() / 2) << kPassword << ErrorKind::Damaged;
}

void EncryptedDataTest::failureKinds() {
    QFETCH(QByteArray, message);
    QFETCH(QString, password);
    QFETCH(ErrorKind, kind);
    auto encrypted = CoEncryptedData::Create();
    encrypted->SetSecret(password, SecretType::Password);
    QCOMPARE_SERVICE_ERROR_KIND([&] { encrypted->Decrypt(ContentString::FromBytes(message)); }, kind);
}

// Creates a QCoreApplication without a GUI, so the tests need no display.
QTEST_GUILESS_MAIN(EncryptedDataTest)
#include "tst_EncryptedData.moc"
