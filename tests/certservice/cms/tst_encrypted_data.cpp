// Password encryption: every accepted cipher round-trips here and through
// openssl cms, openssl's messages open here, the refused pairs and the bad
// inputs each end with their own message.

#include "CertService.h"
#include "CipherRows.h"
#include "PeerTools.h"
#include "ServiceErrors.h"
#include "TestPki.h"

#include "OpenSslPtr.h"
#include "cms/EncryptedData.h"
#include "cms/PasswordDerivationCost.h"
#include "cms/PasswordRecipient.h"

#include <openssl/x509.h>

#include <QRegularExpression>
#include <QTest>

using namespace certservice;

namespace {

// Not ASCII, so the UTF-8 form the message is keyed with is what openssl
// gets from its command line too.
const QString kPassword = QStringLiteral("senha-ção-€");

QString Encrypted(const QByteArray& content, int algorithm, int keyLength, const QString& password = kPassword) {
    auto encrypted = CoEncryptedData::Create();
    encrypted->SetContent(ContentString::FromBytes(content));
    encrypted->Algorithm()->SetName(algorithm);
    encrypted->Algorithm()->SetKeyLength(keyLength);
    encrypted->SetSecret(password, SecretType::Password);
    return encrypted->Encrypt(Encoding::Base64).ToQString();
}

QByteArray Decrypted(const QByteArray& message, const QString& password = kPassword) {
    auto encrypted = CoEncryptedData::Create();
    // The menus' settings play no part in decryption.
    encrypted->Algorithm()->SetName(EncryptionAlgorithm::Des);
    encrypted->Algorithm()->SetKeyLength(KeyLength::Bits56);
    encrypted->SetSecret(password, SecretType::Password);
    encrypted->Decrypt(ContentString::FromBytes(message));
    return encrypted->Content().Bytes();
}

const QByteArray kCraftedContent = "conteúdo";
// The DER of the PBKDF2 OID, 1.2.840.113549.1.5.12.
const QByteArray kPbkdf2Oid = QByteArray::fromHex("06092A864886F70D01050C");

// A password message of kCraftedContent under kPassword with one recipient
// per derivation given, each first made with one PBKDF2 round (cheap to
// make and to open), then given that derivation instead (nullptr: kept).
// A recipient so changed no longer opens: what is checked is the
// derivation it asks for, before any key.
QByteArray CraftedMessage(const QList<X509_ALGOR*>& derivations) {
    const CmsContentInfoPtr message(CMS_encrypt(nullptr, nullptr, EVP_aes_256_cbc(), CMS_BINARY | CMS_PARTIAL));
    QList<CMS_RecipientInfo*> recipients;
    const QByteArray password = kPassword.toUtf8();
    for (qsizetype i = 0; i < derivations.size(); ++i) {
        auto* copy = static_cast<unsigned char*>(OPENSSL_memdup(password.constData(), password.size()));
        recipients << CMS_add0_recipient_password(message.get(), 1, NID_id_alg_PWRI_KEK, -1, copy, password.size(),
                                                  EVP_aes_256_cbc());
    }
    const BioPtr content(BIO_new_mem_buf(kCraftedContent.constData(), static_cast<int>(kCraftedContent.size())));
    if (!message || recipients.contains(nullptr) || CMS_final(message.get(), content.get(), nullptr, CMS_BINARY) != 1) {
        qFatal("cannot make the crafted message");
    }
    for (qsizetype i = 0; i < derivations.size(); ++i) {
        if (derivations[i] != nullptr) {
            X509_ALGOR** derivation = cms::KeyDerivationAlgorithm(recipients[i]);
            X509_ALGOR_free(*derivation);
            *derivation = derivations[i];
        }
    }
    unsigned char* encoded = nullptr;
    const int length = i2d_CMS_ContentInfo(message.get(), &encoded);
    const QByteArray der(reinterpret_cast<const char*>(encoded), length);
    OPENSSL_free(encoded);
    return der;
}

// A password message of kCraftedContent under kPassword with `count`
// copies of one recipient of `rounds` rounds: recipients that share a
// derivation, salt included, as the same password gives them.
QByteArray SharedDerivationMessage(int count, int rounds) {
    const CmsContentInfoPtr message(CMS_encrypt(nullptr, nullptr, EVP_aes_256_cbc(), CMS_BINARY | CMS_PARTIAL));
    const QByteArray password = kPassword.toUtf8();
    auto* copy = static_cast<unsigned char*>(OPENSSL_memdup(password.constData(), password.size()));
    const BioPtr content(BIO_new_mem_buf(kCraftedContent.constData(), static_cast<int>(kCraftedContent.size())));
    if (!message ||
        CMS_add0_recipient_password(message.get(), rounds, NID_id_alg_PWRI_KEK, -1, copy, password.size(),
                                    EVP_aes_256_cbc()) == nullptr ||
        CMS_final(message.get(), content.get(), nullptr, CMS_BINARY) != 1) {
        qFatal("cannot make the crafted message");
    }
    const auto encode = [](CMS_ContentInfo* info) {
        unsigned char* encoded = nullptr;
        const int length = i2d_CMS_ContentInfo(info, &encoded);
        const QByteArray der(reinterpret_cast<const char*>(encoded), length);
        OPENSSL_free(encoded);
        return der;
    };
    const QByteArray single = encode(message.get());
    // Each copy of the message gives up its recipient to the first.
    for (int i = 1; i < count; ++i) {
        const auto* cursor = reinterpret_cast<const unsigned char*>(single.constData());
        const CmsContentInfoPtr other(d2i_CMS_ContentInfo(nullptr, &cursor, single.size()));
        sk_CMS_RecipientInfo_push(CMS_get0_RecipientInfos(message.get()),
                                  sk_CMS_RecipientInfo_shift(CMS_get0_RecipientInfos(other.get())));
    }
    return encode(message.get());
}

// PBKDF2 of that many rounds (in decimal, any size).
X509_ALGOR* Pbkdf2(const char* rounds) {
    X509_ALGOR* derivation = PKCS5_pbkdf2_set(1, nullptr, 0, NID_hmacWithSHA256, -1);
    auto* parameters = static_cast<PBKDF2PARAM*>(
        ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), derivation->parameter));
    BIGNUM* count = nullptr;
    BN_dec2bn(&count, rounds);
    ASN1_INTEGER_free(parameters->iter);
    parameters->iter = BN_to_ASN1_INTEGER(count, nullptr);
    BN_free(count);
    ASN1_TYPE_pack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), parameters, &derivation->parameter);
    PBKDF2PARAM_free(parameters);
    return derivation;
}

X509_ALGOR* Pkcs12Derivation() {
    return PKCS5_pbe_set(NID_pbe_WithSHA1And3_Key_TripleDES_CBC, 2048, nullptr, 0);
}

X509_ALGOR* ScryptInPbes2() {
    return PKCS5_pbe2_set_scrypt(EVP_aes_256_cbc(), nullptr, 0, nullptr, 1024, 8, 1);
}

// One length's encoding: the shortest, or the long form even where the
// short one would do.
QByteArray LengthOf(qsizetype length, bool longForm) {
    if (length < 0x80 && !longForm) {
        return QByteArray(1, static_cast<char>(length));
    }
    QByteArray bytes;
    for (qsizetype rest = length; rest > 0 || bytes.isEmpty(); rest >>= 8) {
        bytes.prepend(static_cast<char>(rest & 0xFF));
    }
    return static_cast<char>(0x80 | bytes.size()) + bytes;
}

// The DER elements in der (one-byte tags, definite lengths) encoded again,
// the length of every one equal to element in long form; found tells
// whether there was one.
QByteArray Reencoded(QByteArrayView der, const QByteArray& element, bool& found) {
    QByteArray encoded;
    qsizetype at = 0;
    while (at + 2 <= der.size()) {
        const auto tag = static_cast<unsigned char>(der[at]);
        const auto first = static_cast<unsigned char>(der[at + 1]);
        qsizetype header = 2;
        qsizetype length = first;
        if (first >= 0x80) {
            length = 0;
            for (int i = 0; i < (first & 0x7F); ++i) {
                length = length << 8 | static_cast<unsigned char>(der[at + 2 + i]);
            }
            header += first & 0x7F;
        }
        const QByteArrayView content = der.sliced(at + header, length);
        const QByteArray inner = (tag & 0x20) != 0 ? Reencoded(content, element, found) : content.toByteArray();
        const bool isElement = der.sliced(at, header + length) == element;
        found = found || isElement;
        encoded += static_cast<char>(tag) + LengthOf(inner.size(), isElement) + inner;
        at += header + length;
    }
    return encoded;
}

// der with the length of element (its whole encoding, which must be in
// der) written in long form and the lengths around it grown to match: BER
// that a decoder reads as the same values.
QByteArray WithLongFormLength(const QByteArray& der, const QByteArray& element) {
    bool found = false;
    QByteArray encoded = Reencoded(der, element, found);
    if (!found) {
        qFatal("the element to lengthen is not in the message");
    }
    return encoded;
}

}  // namespace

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
    void failureKinds_data();
    void failureKinds();
    void derivationIsCheckedBeforeItIsPaid_data();
    void derivationIsCheckedBeforeItIsPaid();
    void sharedDerivationIsPaidOnce();
};

void EncryptedDataTest::acceptedCiphersRoundTrip_data() {
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<int>("keyLength");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<bool>("opensslReads");
    for (const CipherRow& row : AcceptedCiphers()) {
        QTest::newRow(row.name) << row.algorithm << row.keyLength << row.printed << row.opensslReads;
    }
}

void EncryptedDataTest::acceptedCiphersRoundTrip() {
    QFETCH(int, algorithm);
    QFETCH(int, keyLength);
    QFETCH(QString, printed);
    QFETCH(bool, opensslReads);
    const QByteArray content = peer::EveryByte();
    const QString message = Encrypted(content, algorithm, keyLength);
    const QByteArray der = peer::DerOf(message);
    QCOMPARE(peer::ContentCipherOf(der), printed);
    // The prf is written: without it every reader derives with HMAC-SHA-1.
    QCOMPARE(peer::PasswordDerivationOf(der),
             QStringLiteral("PBKDF2 prf=hmacWithSHA256 iterations=%1").arg(cms::kPbkdf2Iterations));
    QCOMPARE(Decrypted(message.toLatin1()), content);

    if (!opensslReads) {
        return;
    }
    const QString in = peer::WriteScratch(QStringLiteral("message.der"), der);
    const QString out = storetest::ScratchFolder() + QStringLiteral("/opened");
    const peer::Result opened = peer::OpenSsl({QStringLiteral("cms"), QStringLiteral("-decrypt"), QStringLiteral("-binary"),
                                               QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"), in,
                                               QStringLiteral("-out"), out, QStringLiteral("-pwri_password"), kPassword});
    QVERIFY2(opened.exitCode == 0, opened.err.constData());
    QCOMPARE(testfiles::ReadAll(out), content);
}

void EncryptedDataTest::opensslMessagesOpen_data() {
    QTest::addColumn<QString>("cipherOption");
    QTest::addColumn<QString>("outform");
    // openssl wraps the content key with the content cipher itself, so its
    // own messages use block ciphers; PEM armour, plain Base64 and DER all
    // open.
    QTest::newRow("AES-256, PEM") << "-aes-256-cbc" << "PEM";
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
    QVERIFY2(made.exitCode == 0, made.err.constData());
    QByteArray message = testfiles::ReadAll(out);
    QByteArray der = message;
    if (base64) {
        message = message.toBase64();
    } else if (outform == QLatin1String("PEM")) {
        der = QByteArray::fromBase64(message.split('\n').mid(1, message.count('\n') - 2).join());
    }
    // openssl's own derivation names no prf: HMAC-SHA-1, which is read so.
    QCOMPARE(peer::PasswordDerivationOf(der), QStringLiteral("PBKDF2 prf=(none) iterations=2048"));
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
    QCOMPARE_SERVICE_ERROR([&] { Encrypted("conteúdo", algorithm, keyLength); }, message);
    QCOMPARE_SERVICE_ERROR_KIND([&] { Encrypted("conteúdo", algorithm, keyLength); }, ErrorKind::UnsupportedChoice);
}

void EncryptedDataTest::badInput_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");

    const QByteArray good = Encrypted("conteúdo secreto", EncryptionAlgorithm::Aes, KeyLength::Bits256).toLatin1();
    // RC4 has no padding to fail on: the password check alone must stop a
    // wrong password from giving garbage.
    const QByteArray stream = Encrypted("conteúdo secreto", EncryptionAlgorithm::Rc4, KeyLength::Bits128).toLatin1();
    QList<QByteArray> lines = good.split('\n');
    const QByteArray cutShort = good.left(good.size() / 2);
    lines.resize(lines.size() - 3);
    const QByteArray lastLinesGone = lines.join('\n') + '\n';

    const testpki::Issued someone = testpki::MakeSigner(QStringLiteral("Alguém"), testpki::MakeRoot(QStringLiteral("Raiz")));
    const QString certificate = peer::WriteScratch(QStringLiteral("someone.pem"), someone.certificatePem().toLatin1());
    const QString plain = peer::WriteScratch(QStringLiteral("plain"), "conteúdo");
    const QString envelope = storetest::ScratchFolder() + QStringLiteral("/envelope.der");
    const peer::Result made = peer::OpenSsl({QStringLiteral("cms"), QStringLiteral("-encrypt"), QStringLiteral("-aes256"),
                                             QStringLiteral("-in"), plain, QStringLiteral("-outform"), QStringLiteral("DER"),
                                             QStringLiteral("-out"), envelope, certificate});
    QVERIFY2(made.exitCode == 0, made.err.constData());

    const QString wrong = QStringLiteral("A senha está incorreta.");
    const QString damaged = QStringLiteral("A mensagem criptografada está danificada ou incompleta.");
    QTest::newRow("wrong password") << good << "outra senha" << wrong;
    QTest::newRow("wrong password, stream cipher") << stream << "outra senha" << wrong;
    QTest::newRow("password differs in case") << good << kPassword.toUpper() << wrong;
    // A cancelled prompt gives an empty password.
    QTest::newRow("empty password") << good << "" << "Nenhuma senha foi informada.";
    QTest::newRow("Base64 cut mid-group") << cutShort << kPassword << damaged;
    QTest::newRow("last lines missing") << lastLinesGone << kPassword << damaged;
    QTest::newRow("plain text") << QByteArray("isto não é uma mensagem") << kPassword
                                << "O arquivo não é uma mensagem criptografada: o texto não é Base64.";
    QTest::newRow("empty file") << QByteArray() << kPassword << "A mensagem criptografada está vazia.";
    QTest::newRow("Base64 of something else") << QByteArray("aGVsbG8gd29ybGQ=\r\n") << kPassword << damaged;
    QTest::newRow("an envelope for a certificate") << testfiles::ReadAll(envelope).toBase64() << kPassword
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
    QVERIFY(encrypted->Content().IsEmpty());
}

void EncryptedDataTest::passwordIsUsedOnce() {
    // The password is wiped once a message is made with it: a second
    // Encrypt has none, rather than a stale copy kept in memory.
    auto encrypted = CoEncryptedData::Create();
    encrypted->SetContent(ContentString::FromBytes("abc"));
    QCOMPARE_SERVICE_ERROR([&] { encrypted->Encrypt(Encoding::Base64); }, QStringLiteral("Nenhuma senha foi informada."));
    encrypted->SetSecret(QString(), SecretType::Password);
    QCOMPARE_SERVICE_ERROR([&] { encrypted->Encrypt(Encoding::Base64); }, QStringLiteral("A senha não pode ser vazia."));
    encrypted->SetSecret(kPassword, SecretType::Password);
    const QString message = encrypted->Encrypt(Encoding::Base64).ToQString();
    QCOMPARE_SERVICE_ERROR([&] { encrypted->Encrypt(Encoding::Base64); }, QStringLiteral("Nenhuma senha foi informada."));
    QCOMPARE(Decrypted(message.toLatin1()), QByteArray("abc"));
    QCOMPARE_SERVICE_ERROR([&] { encrypted->SetSecret(kPassword, 1); }, QStringLiteral("Tipo de segredo desconhecido (1)."));
}

void EncryptedDataTest::base64Lines() {
    const QString message = Encrypted(QByteArray(5000, 'x'), EncryptionAlgorithm::Aes, KeyLength::Bits128);
    QVERIFY(message.endsWith(QLatin1String("\r\n")));
    const QStringList lines = message.chopped(2).split(QStringLiteral("\r\n"));
    QVERIFY(lines.size() > 2);
    const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/=]+$"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QVERIFY2(base64.match(lines[i]).hasMatch(), qPrintable(lines[i]));
        QVERIFY(i + 1 == lines.size() ? lines[i].size() <= 64 : lines[i].size() == 64);
    }
}

// A message names its own key derivation, paid before a wrong password
// shows: what is refused is refused before any derivation, read from the
// fields the decryption derives from, whatever their encoding.
void EncryptedDataTest::derivationIsCheckedBeforeItIsPaid_data() {
    QTest::addColumn<QByteArray>("der");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("decrypted");  // cheap enough to decrypt whole
    const QString pastTheBound = QStringLiteral("A mensagem pede 10000001 iterações para derivar a chave da senha, "
                                                "mais do que as 10000000 aceitas; ela não foi aberta.");
    const QString notPbkdf2 = QStringLiteral("A mensagem deriva a chave da senha com um algoritmo que não é aceito "
                                             "(%1), em vez de PBKDF2; ela não foi aberta.");
    QTest::newRow("one round") << CraftedMessage({nullptr}) << kNoServiceError << true;
    // BER that OpenSSL decodes and decrypts: a check that matched bytes
    // missed it.
    QTest::newRow("one round, OID's length in long form")
        << WithLongFormLength(CraftedMessage({nullptr}), kPbkdf2Oid) << kNoServiceError << true;
    QTest::newRow("the bound itself") << CraftedMessage({Pbkdf2("10000000")}) << kNoServiceError << false;
    QTest::newRow("past the bound") << CraftedMessage({Pbkdf2("10000001")}) << pastTheBound << true;
    QTest::newRow("past the bound, OID's length in long form")
        << WithLongFormLength(CraftedMessage({Pbkdf2("10000001")}), kPbkdf2Oid) << pastTheBound << true;
    // OpenSSL tries every password recipient.
    QTest::newRow("past the bound in the second recipient")
        << CraftedMessage({nullptr, Pbkdf2("10000001")}) << pastTheBound << true;
    QTest::newRow("a count past 64 bits")
        << CraftedMessage({Pbkdf2("1180591620717411303424")})
        << QStringLiteral("A mensagem pede bilhões de iterações para derivar a chave da senha, mais do que as "
                          "10000000 aceitas; ela não foi aberta.")
        << true;
    // Each within the bound, all together far past what a file may ask.
    QTest::newRow("three recipients at the bound, each its own salt")
        << CraftedMessage({Pbkdf2("10000000"), Pbkdf2("10000000"), Pbkdf2("10000000")})
        << QStringLiteral("A mensagem pede mais de 20000000 iterações ao todo para derivar as chaves da senha, uma "
                          "para cada destinatário; ela não foi aberta.")
        << true;
    // OpenSSL derives with these too, each at the cost it names (scrypt's
    // parallelism multiplies its time without a bound).
    QTest::newRow("PKCS #12's derivation") << CraftedMessage({Pkcs12Derivation()})
                                           << notPbkdf2.arg(QStringLiteral("pbeWithSHA1And3-KeyTripleDES-CBC")) << true;
    QTest::newRow("scrypt inside PBES2") << CraftedMessage({ScryptInPbes2()}) << notPbkdf2.arg(QStringLiteral("PBES2"))
                                         << true;
}

void EncryptedDataTest::derivationIsCheckedBeforeItIsPaid() {
    QFETCH(QByteArray, der);
    QFETCH(QString, error);
    QFETCH(bool, decrypted);
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.constData());
    const CmsContentInfoPtr parsed(d2i_CMS_ContentInfo(nullptr, &cursor, der.size()));
    QVERIFY(parsed);
    QCOMPARE_SERVICE_ERROR([&] { cms::RefuseCostlyPasswordDerivation(parsed.get()); }, error);
    if (!decrypted) {
        return;
    }
    // The decryption refuses it the same way, before it derives.
    if (error == kNoServiceError) {
        QCOMPARE(Decrypted(der.toBase64()), kCraftedContent);
    } else {
        QCOMPARE_SERVICE_ERROR([&] { Decrypted(der.toBase64()); }, error);
    }
}

// A thousand recipients of one derivation (600,000 rounds each, thirty
// times what a file may ask in all) cost one derivation: the right
// password opens the message, a wrong one is told so, and neither is
// refused as too costly.
void EncryptedDataTest::sharedDerivationIsPaidOnce() {
    const QByteArray der = SharedDerivationMessage(1000, 600000);
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.constData());
    const CmsContentInfoPtr parsed(d2i_CMS_ContentInfo(nullptr, &cursor, der.size()));
    QVERIFY(parsed);
    QCOMPARE_SERVICE_ERROR([&] { cms::RefuseCostlyPasswordDerivation(parsed.get()); }, kNoServiceError);
    QCOMPARE(Decrypted(der.toBase64()), kCraftedContent);
    QCOMPARE_SERVICE_ERROR([&] { Decrypted(der.toBase64(), QStringLiteral("outra senha")); },
                           QStringLiteral("A senha está incorreta."));
}

// What a caller acts on: a wrong or missing password apart from a file that
// is no message and one that is damaged.
void EncryptedDataTest::failureKinds_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("password");
    QTest::addColumn<ErrorKind>("kind");
    const QByteArray good = Encrypted("conteúdo", EncryptionAlgorithm::Aes, KeyLength::Bits128).toLatin1();
    QTest::newRow("wrong password") << good << "outra senha" << ErrorKind::WrongPassword;
    QTest::newRow("no password") << good << "" << ErrorKind::WrongPassword;
    QTest::newRow("not Base64") << QByteArray("isto não é uma mensagem") << kPassword << ErrorKind::Input;
    QTest::newRow("empty file") << QByteArray() << kPassword << ErrorKind::Input;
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

QTEST_GUILESS_MAIN(EncryptedDataTest)
#include "tst_encrypted_data.moc"
