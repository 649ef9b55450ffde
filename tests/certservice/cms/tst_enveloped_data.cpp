// Envelopes: RSA and EC recipients for every accepted cipher, opened here
// with the key kept for a certificate of "My" or of another store, and by
// openssl cms; openssl's envelopes (recipients named by issuer and serial or
// by key identifier) open here; an envelope for someone else and bad input
// fail with their own message.

#include "CertService.h"
#include "CipherRows.h"
#include "PeerTools.h"
#include "ServiceErrors.h"
#include "StoreAdmin.h"
#include "TestPki.h"

#include <openssl/x509v3.h>

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace certservice;

namespace {

// A certificate and key in the two forms the tests need. `issued` holds the DER that goes into the
// stores, and the two paths name PEM copies, because the openssl command line takes files and not
// bytes.
struct Person {
    testpki::Issued issued;
    QString certificateFile;
    QString keyFile;
};

}  // namespace

// The persons are made and stored once, in initTestCase. The tables of the round-trip tests name a
// recipient by its position in "AddressBook", so a person added there out of turn would shift the
// numbers that the rows, EnvelopeFor and the comments on the fields below rely on.
class EnvelopedDataTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void acceptedCiphersRoundTrip_data();
    void acceptedCiphersRoundTrip();
    void opensslEnvelopesOpen_data();
    void opensslEnvelopesOpen();
    void keyKeptInAnotherStoreOpens_data();
    void keyKeptInAnotherStoreOpens();
    void cannotOpen_data();
    void cannotOpen();
    void refusedBeforeEncrypting_data();
    void refusedBeforeEncrypting();
    void textLayoutAtEveryLineLength();

private:
    Person MakePerson(const QString& name, testpki::KeyKind kind, int keyUsage);
    QString EnvelopeFor(int addressBookItem, const QByteArray& content, int algorithm, int keyLength);
    QByteArray Opened(const QByteArray& message);

    // Issuer of every person. MakePerson passes its address to the certificate profile, so it must
    // be filled before the first person is made.
    testpki::Issued root_;
    Person rsa_;      // AddressBook item 1, key in My
    Person ec_;       // AddressBook item 2, key in My
    Person stranger_; // AddressBook item 3, no key anywhere
    Person keyless_;  // AddressBook item 4, in My without its key
    Person otherRsa_; // AddressBook item 5, its key kept there, not in My
    Person otherEc_;  // AddressBook item 6, likewise
};

// Issues a certificate under root_ and writes it and its key as PEM to scratch files named after
// the person. The names must differ from one another, since two persons of one name would ask for
// the same two files.
Person EnvelopedDataTest::MakePerson(const QString& name, testpki::KeyKind kind, int keyUsage) {
    testpki::CertificateProfile profile;
    profile.subject = {{QStringLiteral("CN"), name}, {QStringLiteral("O"), QStringLiteral("Chancela Teste")}};
    profile.key = kind;
    profile.issuer = &root_;
    // The usage has to suit the key: an RSA recipient has the content key encrypted to it (key
    // encipherment), while an EC recipient derives a wrapping key by Diffie-Hellman (key
    // agreement).
    profile.keyUsage = keyUsage;
    Person person{testpki::Make(profile), {}, {}};
    person.certificateFile = peer::WriteScratch(name + QStringLiteral(".crt"), person.issued.certificatePem().toLatin1());
    person.keyFile = peer::WriteScratch(name + QStringLiteral(".key"), person.issued.privateKeyPem().toLatin1());
    return person;
}

void EnvelopedDataTest::initTestCase() {
    // Empty stores come first, so that the first certificate added to "AddressBook" is item 1.
    storetest::UseFreshStores();
    root_ = testpki::MakeRoot(QStringLiteral("Raiz de Teste"));
    rsa_ = MakePerson(QStringLiteral("Rita RSA"), testpki::KeyKind::Rsa2048, KU_KEY_ENCIPHERMENT);
    ec_ = MakePerson(QStringLiteral("Eva EC"), testpki::KeyKind::EcP256, KU_KEY_AGREEMENT);
    stranger_ = MakePerson(QStringLiteral("Estranho"), testpki::KeyKind::EcP256, KU_KEY_AGREEMENT);
    keyless_ = MakePerson(QStringLiteral("Sem Chave"), testpki::KeyKind::Rsa2048, KU_KEY_ENCIPHERMENT);
    // The order of this list gives items 1 to 4. The envelope for stranger_ (item 3) can be made
    // because encrypting needs just the certificate, but its private key is put in no store.
    for (const Person* person : {&rsa_, &ec_, &stranger_, &keyless_}) {
        AddToStore(QStringLiteral("AddressBook"), person->issued.certificateDer);
    }
    // The stranger's certificate is in "My" too, without a key: a
    // certificate alone opens nothing.
    AddToStore(QStringLiteral("My"), rsa_.issued.certificateDer, rsa_.issued.privateKeyDer);
    AddToStore(QStringLiteral("My"), ec_.issued.certificateDer, ec_.issued.privateKeyDer);
    // No key is given here, unlike the two lines above. A search of "My" therefore finds the
    // certificate that an envelope for item 4 names, and still has nothing to open it with.
    AddToStore(QStringLiteral("My"), keyless_.issued.certificateDer);
    // Imported with their keys into "Outras Pessoas", as a PFX of someone
    // else's may be: "My" has neither the certificates nor the keys.
    otherRsa_ = MakePerson(QStringLiteral("Otto RSA"), testpki::KeyKind::Rsa2048, KU_KEY_ENCIPHERMENT);
    otherEc_ = MakePerson(QStringLiteral("Olga EC"), testpki::KeyKind::EcP256, KU_KEY_AGREEMENT);
    // The key is stored beside the certificate in "AddressBook" itself. These two lines make items
    // 5 and 6, so they have to stay after the loop that adds the first four.
    AddToStore(QStringLiteral("AddressBook"), otherRsa_.issued.certificateDer, otherRsa_.issued.privateKeyDer);
    AddToStore(QStringLiteral("AddressBook"), otherEc_.issued.certificateDer, otherEc_.issued.privateKeyDer);
}

// Encrypts for one recipient, taken from "AddressBook" by its item number counted from 1, and
// returns the Base64 text. The algorithm and key length are plain numbers so that table rows can
// carry them.
QString EnvelopedDataTest::EnvelopeFor(int addressBookItem, const QByteArray& content, int algorithm, int keyLength) {
    auto envelope = CoEnvelopedData::Create();
    envelope->Algorithm()->SetName(algorithm);
    envelope->Algorithm()->SetKeyLength(keyLength);
    envelope->SetContent(ContentString::FromBytes(content));
    envelope->Recipients()->Add(storetest::ItemOf(QStringLiteral("AddressBook"), addressBookItem));
    return envelope->Encrypt(Encoding::Base64).ToQString();
}

// Opens a message with a new object that is told neither recipient nor key: Decrypt has to find
// the key in the stores by itself. The callers pass Base64 text, and the result is the exact
// content bytes.
QByteArray EnvelopedDataTest::Opened(const QByteArray& message) {
    auto envelope = CoEnvelopedData::Create();
    // The menus' settings play no part in opening.
    envelope->Algorithm()->SetName(EncryptionAlgorithm::Des);
    envelope->Decrypt(ContentString::FromBytes(message));
    return envelope->Content().Bytes();
}

void EnvelopedDataTest::acceptedCiphersRoundTrip_data() {
    QTest::addColumn<int>("recipient");
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<int>("keyLength");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<bool>("opensslReads");
    // Each accepted cipher is tried with both kinds of recipient, since an RSA and an EC recipient
    // get the content key in different ways. The numbers are the "AddressBook" items of rsa_ and
    // ec_.
    for (const auto& [kind, item] : {std::pair{"RSA", 1}, std::pair{"EC", 2}}) {
        for (const CipherRow& row : AcceptedCiphers()) {
            QTest::addRow("%s, %s", kind, row.name)
                << item << row.algorithm << row.keyLength << row.printed << row.opensslReads;
        }
    }
}

void EnvelopedDataTest::acceptedCiphersRoundTrip() {
    QFETCH(int, recipient);
    QFETCH(int, algorithm);
    QFETCH(int, keyLength);
    QFETCH(QString, printed);
    QFETCH(bool, opensslReads);
    // Content with every byte value shows up a text conversion anywhere on the way in or out.
    const QByteArray content = peer::EveryByte();
    const QString message = EnvelopeFor(recipient, content, algorithm, keyLength);
    const QByteArray der = peer::DerOf(message);
    // The cipher is read from the message itself. The round trip below would also succeed if
    // Encrypt had used another cipher than the one asked for, as Decrypt goes by the message and
    // not by the settings.
    QCOMPARE(peer::ContentCipherOf(der), printed);
    QCOMPARE(Opened(message.toLatin1()), content);

    // For a cipher that openssl does not read, the row ends here and rests on the cipher name and
    // the round trip alone.
    if (!opensslReads) {
        return;
    }
    // The table holds just items 1 and 2, so whatever is not 1 is the EC person.
    const Person& person = recipient == 1 ? rsa_ : ec_;
    const QString in = peer::WriteScratch(QStringLiteral("envelope.der"), der);
    const QString out = storetest::ScratchFolder() + QStringLiteral("/opened");
    const peer::Result opened = peer::OpenSsl(
        {QStringLiteral("cms"), QStringLiteral("-decrypt"), QStringLiteral("-binary"), QStringLiteral("-inform"),
         QStringLiteral("DER"), QStringLiteral("-in"), in, QStringLiteral("-out"), out, QStringLiteral("-recip"),
         person.certificateFile, QStringLiteral("-inkey"), person.keyFile});
    // The exit code is looked at before the output. Every row writes to the same path, so after a
    // failed run the file could still be the one an earlier row left, and openssl's own error text
    // tells more than a difference in bytes.
    QVERIFY2(opened.exitCode == 0, opened.err.constData());
    QCOMPARE(testfiles::ReadAll(out), content);
}

// Without -keyid openssl names the recipient by issuer and serial number, and with it by the
// subject key identifier. Each kind of key is tried with both, so Decrypt must match a stored
// certificate either way.
void EnvelopedDataTest::opensslEnvelopesOpen_data() {
    QTest::addColumn<bool>("useRsa");
    QTest::addColumn<QStringList>("options");
    QTest::newRow("RSA, AES-256") << true << QStringList{QStringLiteral("-aes-256-cbc")};
    QTest::newRow("RSA, 3DES, key identifier") << true << QStringList{QStringLiteral("-des-ede3-cbc"), QStringLiteral("-keyid")};
    QTest::newRow("EC, AES-128") << false << QStringList{QStringLiteral("-aes-128-cbc")};
    QTest::newRow("EC, AES-256, key identifier") << false << QStringList{QStringLiteral("-aes-256-cbc"), QStringLiteral("-keyid")};
}

void EnvelopedDataTest::opensslEnvelopesOpen() {
    QFETCH(bool, useRsa);
    QFETCH(QStringList, options);
    const QByteArray content = peer::EveryByte();
    const QString in = peer::WriteScratch(QStringLiteral("plain"), content);
    const QString out = storetest::ScratchFolder() + QStringLiteral("/made.der");
    // -binary keeps openssl from turning line ends into CR LF before it encrypts, which would
    // change the content compared below. The recipient's certificate is a bare argument and comes
    // last, after all the options.
    const peer::Result made = peer::OpenSsl(QStringList{QStringLiteral("cms"), QStringLiteral("-encrypt"), QStringLiteral("-binary")} +
                                            options +
                                            QStringList{QStringLiteral("-in"), in, QStringLiteral("-outform"), QStringLiteral("DER"),
                                                        QStringLiteral("-out"), out,
                                                        (useRsa ? rsa_ : ec_).certificateFile});
    QVERIFY2(made.exitCode == 0, made.err.constData());
    // openssl wrote DER, so it is turned into Base64 to take the same way in as the service's own
    // envelopes.
    QCOMPARE(Opened(testfiles::ReadAll(out).toBase64()), content);
}

void EnvelopedDataTest::keyKeptInAnotherStoreOpens_data() {
    QTest::addColumn<int>("recipient");
    QTest::newRow("RSA key in Outras Pessoas") << 5;
    QTest::newRow("EC key in Outras Pessoas") << 6;
}

void EnvelopedDataTest::keyKeptInAnotherStoreOpens() {
    QFETCH(int, recipient);
    // Checks the premise first: if "My" held this recipient, the envelope could be opened from
    // there and the test would say nothing about keys kept in other stores.
    QVERIFY(!storetest::Names(QStringLiteral("My")).contains(
        storetest::ItemOf(QStringLiteral("AddressBook"), recipient)->GetInfo(CertInfo::SubjectSimpleName)));
    const QByteArray content = peer::EveryByte();
    const QString message = EnvelopeFor(recipient, content, EncryptionAlgorithm::Aes, KeyLength::Bits128);
    QCOMPARE(Opened(message.toLatin1()), content);
}

// The messages are made while the table is built, which works because QtTest runs initTestCase
// before it asks for the rows. The errors are compared as whole texts, so each kind of failure
// must keep its own wording.
void EnvelopedDataTest::cannotOpen_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("error");
    const QString notForYou =
        QStringLiteral("Este envelope não é dirigido a nenhum dos seus certificados com chave privada (procurados em "
                       "Pessoal, Outras Pessoas, Autoridades de Certificação Intermediárias e Autoridades de "
                       "Certificação Raiz Confiáveis).");
    QTest::newRow("for someone else") << EnvelopeFor(3, "segredo", EncryptionAlgorithm::Aes, KeyLength::Bits256).toLatin1()
                                      << notForYou;
    // The recipient's certificate is in "My", but its key is not.
    QTest::newRow("certificate without its key")
        << EnvelopeFor(4, "segredo", EncryptionAlgorithm::Aes, KeyLength::Bits256).toLatin1() << notForYou;

    // A message this service can open, but with a password and not with a recipient's key. It must
    // be told apart from an envelope that is merely for someone else.
    auto encrypted = CoEncryptedData::Create();
    encrypted->SetContent(ContentString::FromBytes("segredo"));
    encrypted->SetSecret(QStringLiteral("senha"), SecretType::Password);
    QTest::newRow("a password message") << encrypted->Encrypt(Encoding::Base64).Bytes()
                                        << "O arquivo não é um envelope.";
    // Item 1 has its key in "My", so this envelope would open if it were left whole: the next row
    // fails for the missing end and for nothing else.
    const QByteArray good = EnvelopeFor(1, "segredo", EncryptionAlgorithm::Aes, KeyLength::Bits256).toLatin1();
    // A last line has at most 64 characters and CR LF, 66 in all. Cutting 70 takes that whole line
    // and reaches at least two Base64 characters into the line before, so message bytes are lost
    // and not just the line end. What remains is still Base64 letters, hence the error about the
    // message.
    QTest::newRow("truncated") << good.left(good.size() - 70) << "A mensagem criptografada está danificada ou incompleta.";
    // The angle brackets are not Base64 letters, so this input is refused as text before there is
    // a message to look at.
    QTest::newRow("not Base64") << QByteArray("<html>envelope</html>")
                                << "O arquivo não é uma mensagem criptografada: o texto não é Base64.";
}

void EnvelopedDataTest::cannotOpen() {
    QFETCH(QByteArray, message);
    QFETCH(QString, error);
    auto envelope = CoEnvelopedData::Create();
    QCOMPARE_SERVICE_ERROR([&] { envelope->Decrypt(ContentString::FromBytes(message)); }, error);
    // A refused message leaves no content behind, not even a part that was decrypted before the
    // failure.
    QVERIFY(envelope->Content().IsEmpty());
}

void EnvelopedDataTest::refusedBeforeEncrypting_data() {
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<int>("keyLength");
    QTest::addColumn<bool>("withRecipient");
    QTest::addColumn<QString>("error");
    // The same policy as password encryption: the envelope asks it first.
    QTest::newRow("3DES 128") << EncryptionAlgorithm::TripleDes << KeyLength::Bits128 << true
                              << "O algoritmo 3DES não aceita chave de 128 bits.";
    // The cipher and key length are an accepted pair here, which leaves the missing recipient as
    // the one thing to refuse.
    QTest::newRow("no recipient") << EncryptionAlgorithm::Aes << KeyLength::Bits256 << false
                                  << "O envelope não tem destinatário.";
}

void EnvelopedDataTest::refusedBeforeEncrypting() {
    QFETCH(int, algorithm);
    QFETCH(int, keyLength);
    QFETCH(bool, withRecipient);
    QFETCH(QString, error);
    auto envelope = CoEnvelopedData::Create();
    envelope->Algorithm()->SetName(algorithm);
    envelope->Algorithm()->SetKeyLength(keyLength);
    envelope->SetContent(ContentString::FromBytes("segredo"));
    if (withRecipient) {
        envelope->Recipients()->Add(storetest::ItemOf(QStringLiteral("AddressBook"), 1));
    }
    // The setters above stand outside the check, so they must accept the values, and the refusal
    // has to come from Encrypt. That is where algorithm and key length are judged as a pair.
    QCOMPARE_SERVICE_ERROR([&] { envelope->Encrypt(Encoding::Base64); }, error);
}

void EnvelopedDataTest::textLayoutAtEveryLineLength() {
    // The text is written as the message streams out, 48 bytes to a line:
    // with a stream cipher each byte more of content is one more byte of
    // message, so 48 sizes end the text on every possible last line, full
    // ones included, and each must be whole Base64 that openssl reads.
    const QRegularExpression layout(
        QStringLiteral("^(?:[A-Za-z0-9+/]{64}\\r\\n)*[A-Za-z0-9+/]{0,63}[A-Za-z0-9+/=]{1,4}\\r\\n$"));
    QSet<qsizetype> lastLineLengths;
    for (int size = 0; size < 48; ++size) {
        const QByteArray content = peer::EveryByte().left(size);
        const QString text = EnvelopeFor(1, content, EncryptionAlgorithm::Rc4, KeyLength::Bits128);
        // On failure the last 80 characters are shown, enough for the whole last line and the end
        // of the one before it.
        QVERIFY2(layout.match(text).hasMatch(), qPrintable(text.right(80)));
        // The final CR LF is taken off first, otherwise the last section would be the empty text
        // after it.
        lastLineLengths.insert(text.chopped(2).section(QStringLiteral("\r\n"), -1).size());
        QCOMPARE(Opened(text.toLatin1()), content);
    }
    // Base64 writes four characters for up to three bytes: a last line of 1, 2 or 3 bytes has 4
    // characters, and one of 46, 47 or 48 bytes has 64. The 48 sizes therefore give 48 / 3 = 16
    // different lengths, and fewer would mean that some last line was not tried.
    QCOMPARE(lastLineLengths.size(), 16);  // 4, 8, ... 64 characters
    const QString last = EnvelopeFor(1, "fim", EncryptionAlgorithm::Rc4, KeyLength::Bits128);
    const QString in = peer::WriteScratch(QStringLiteral("layout.der"), peer::DerOf(last));
    const QString out = storetest::ScratchFolder() + QStringLiteral("/layout-opened");
    const peer::Result opened = peer::OpenSsl({QStringLiteral("cms"), QStringLiteral("-decrypt"), QStringLiteral("-binary"),
                                               QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"), in,
                                               QStringLiteral("-recip"), rsa_.certificateFile, QStringLiteral("-inkey"),
                                               rsa_.keyFile, QStringLiteral("-out"), out});
    QVERIFY2(opened.exitCode == 0, opened.err.constData());
    QCOMPARE(testfiles::ReadAll(out), QByteArray("fim"));
}

// The main function made here has no GUI application, so the test runs without a display.
QTEST_GUILESS_MAIN(EnvelopedDataTest)
#include "tst_enveloped_data.moc"
