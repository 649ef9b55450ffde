// The work steps of the hashing and encryption commands without a window:
// the typed password is wiped in its own buffer on every way out of the
// service call, also when the service refuses; results round-trip byte for
// byte and failures keep the service's message.

#if defined(QT_WIDGETS_LIB) || defined(QT_GUI_LIB)
#error "This test shows the command layer without widgets: Qt Gui or Qt Widgets is linked in."
#endif

#include "Envelopes.h"
#include "PasswordEncryption.h"
#include "PasswordText.h"
#include "ServiceErrors.h"
#include "TestStores.h"

#include "ServiceEnvironment.h"
#include "StoreAdmin.h"
#include "TestPki.h"

#include <QTest>

#include <functional>

using namespace certservice;

namespace {

QByteArray EveryByte() {
    QByteArray bytes(256 * 2, '\0');
    for (int i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i % 256);
    }
    return bytes;
}

// The password's buffer as the caller holds it, read after the call: the
// wipe must reach these very characters, not a detached copy.
struct WatchedPassword {
    QString text;
    const QChar* buffer;
    qsizetype size;
    explicit WatchedPassword(const QString& typed) : text(typed.constData(), typed.size()), buffer(text.constData()), size(text.size()) {}
    bool Wiped() const {
        for (qsizetype i = 0; i < size; ++i) {
            if (buffer[i] != QChar(0)) {
                return false;
            }
        }
        return text.constData() == buffer;
    }
};

const QString kPassword = QStringLiteral("senha-ção");

}  // namespace

class CryptoCommandsTest : public QObject {
    Q_OBJECT

    // One message for every test: each encryption or decryption costs a
    // PBKDF2 of 600,000 iterations.
    ContentString message_;

private slots:
    void initTestCase() {
        InitialiseOpenSsl();
        QString password = kPassword;
        message_ = commands::EncryptWithPassword(ContentString::FromBytes(EveryByte()), EncryptionAlgorithm::Rc4,
                                                 KeyLength::Bits128, password);
    }
    void init() { storetest::UseFreshStores(); }

    void passwordIsWipedOnEveryWayOut_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("error");
        QTest::newRow("encrypting") << "encrypt" << kNoServiceError;
        // Refused before the password is even handed over: still wiped.
        QTest::newRow("encrypting, pair refused") << "encrypt AES 40" << "O algoritmo AES não aceita chave de 40 bits.";
        QTest::newRow("decrypting") << "decrypt" << kNoServiceError;
        QTest::newRow("decrypting, not a message") << "decrypt garbage"
                                                   << "O arquivo não é uma mensagem criptografada: o texto não é Base64.";
    }

    void passwordIsWipedOnEveryWayOut() {
        QFETCH(QString, step);
        QFETCH(QString, error);
        const ContentString content = ContentString::FromBytes(EveryByte());
        WatchedPassword password(kPassword);
        const auto call = [&] {
            if (step == QLatin1String("encrypt")) {
                commands::EncryptWithPassword(content, EncryptionAlgorithm::Aes, KeyLength::Bits128, password.text);
            } else if (step == QLatin1String("encrypt AES 40")) {
                commands::EncryptWithPassword(content, EncryptionAlgorithm::Aes, KeyLength::Bits40, password.text);
            } else if (step == QLatin1String("decrypt")) {
                QCOMPARE(commands::DecryptWithPassword(message_, password.text).Bytes(), EveryByte());
            } else {
                commands::DecryptWithPassword(ContentString::FromBytes("<não é base64>"), password.text);
            }
        };
        QCOMPARE_SERVICE_ERROR(call, error);
        QVERIFY(password.Wiped());
    }

    void wrongPasswordGivesNothing() {
        // RC4 has no padding to fail on: only the password check stands
        // between a wrong password and garbage.
        QString wrong = QStringLiteral("outra");
        ContentString opened;
        QCOMPARE_SERVICE_ERROR([&] { opened = commands::DecryptWithPassword(message_, wrong); },
                               QStringLiteral("A senha está incorreta."));
        QVERIFY(opened.IsEmpty());
    }

    void envelopeRoundTripsToTheKeyHolder() {
        const testpki::Issued root = testpki::MakeRoot(QStringLiteral("Raiz"));
        const testpki::Issued holder = testpki::MakeSigner(QStringLiteral("Dora"), root, testpki::KeyKind::EcP256);
        AddToStore(QStringLiteral("AddressBook"), holder.certificateDer);
        const ContentString content = ContentString::FromBytes(EveryByte());
        // A 40-bit cipher to an EC recipient needs the padded key wrap.
        const ContentString envelope = commands::EnvelopeFor(content, storetest::ItemOf(QStringLiteral("AddressBook"), 1),
                                                             EncryptionAlgorithm::Rc2, KeyLength::Bits40);
        QCOMPARE_SERVICE_ERROR([&] { commands::OpenedEnvelope(envelope); },
                               QStringLiteral("Este envelope não é dirigido a nenhum dos seus certificados com chave "
                                              "privada (procurados em Pessoal, Outras Pessoas, Autoridades de "
                                              "Certificação Intermediárias e Autoridades de Certificação Raiz "
                                              "Confiáveis)."));
        AddToStore(QStringLiteral("My"), holder.certificateDer, holder.privateKeyDer);
        QCOMPARE(commands::OpenedEnvelope(envelope), content);
    }
};

QTEST_GUILESS_MAIN(CryptoCommandsTest)
#include "tst_crypto_commands.moc"
