// The hashing, password encryption and envelope commands as the user runs
// them: the menu's check marks turned into service values, the order of
// dialogs and prompts with a cancel at each step, the results against the
// peer tools (sha*sum, openssl dgst, openssl cms), and bad input each with
// its own message and nothing written. Real stores, the test PKI and the
// scripted dialogs.

#include "ScriptedDialogs.h"
#include "Unit1.h"

#include "PeerTools.h"
#include "ServiceEnvironment.h"
#include "StoreAdmin.h"
#include "TestPki.h"
#include "TestFiles.h"
#include "TestStores.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <memory>

#include <sys/stat.h>

using namespace certservice;

namespace {

// The password has letters outside ASCII on purpose: "ção" takes five bytes in UTF-8 for three
// characters, so a password turned into bytes differently by the service and by openssl would show
// up as a failed decryption.
const QString kPassword = QStringLiteral("senha-ção");
// Stands in the output file before a command that must fail; reading the same bytes back
// afterwards shows that the output was neither truncated nor replaced.
const QByteArray kOldOutput = "conteúdo anterior da saída";

// Joins the peer helper's fixed bytes and a pseudo-random tail of the given length. The result is
// the same on each call with the same length, so a failing comparison can be repeated.
QByteArray EveryByteAndRandom(qsizetype randomBytes) {
    QByteArray bytes = peer::EveryByte();
    // The buffer starts with undefined contents, so the loop below has to write each byte before
    // the array is used.
    QByteArray random(randomBytes, Qt::Uninitialized);
    // The constant seed is what makes the content repeatable; a seed taken from the system would
    // give other bytes on each run.
    QRandomGenerator generator(20260101);
    for (char& byte : random) {
        // generate() gives 32 bits and the mask keeps the lowest eight, so a value such as
        // 0x12345678 becomes the byte 0x78.
        byte = static_cast<char>(generator.generate() & 0xFF);
    }
    return bytes + random;
}

// A message made by the service as the command would make it.
QByteArray PasswordMessage(const QByteArray& content, const QString& password) {
    // Goes straight to the service without the form, so it needs no dialogs and can be called from
    // a data function, where no form exists yet. The algorithm and key length are set here and do
    // not depend on any menu.
    auto encrypted = CoEncryptedData::Create();
    encrypted->SetContent(ContentString::FromBytes(content));
    encrypted->Algorithm()->SetName(EncryptionAlgorithm::Aes);
    encrypted->Algorithm()->SetKeyLength(KeyLength::Bits256);
    encrypted->SetSecret(password, SecretType::Password);
    return encrypted->Encrypt(Encoding::Base64).Bytes();
}

// The envelope comes from openssl and not from the service, so the rows that use it also show that
// the service can read another program's message. Encrypting needs the recipient's certificate
// only; the private key is never written out here.
QByteArray EnvelopeFor(const QByteArray& content, const testpki::Issued& recipient) {
    const QString certificate = peer::WriteScratch(QStringLiteral("recipient.pem"), recipient.certificatePem().toLatin1());
    const QString plain = peer::WriteScratch(QStringLiteral("plain"), content);
    // The name is fixed, so a later call reuses the same file. That does no harm because the bytes
    // are read back and returned before the function ends.
    const QString out = storetest::ScratchFolder() + QStringLiteral("/envelope.der");
    const peer::Result made = peer::OpenSsl({QStringLiteral("cms"), QStringLiteral("-encrypt"), QStringLiteral("-binary"),
                                             QStringLiteral("-aes256"), QStringLiteral("-in"), plain,
                                             QStringLiteral("-outform"), QStringLiteral("DER"), QStringLiteral("-out"), out,
                                             certificate});
    if (made.exitCode != 0) {
        // QVERIFY cannot be used in a function that returns a value, as it expands to a plain
        // return. qFatal ends the whole run instead, with openssl's own error text.
        qFatal("openssl cms -encrypt: %s", made.err.constData());
    }
    // toBase64 gives one long line without breaks, unlike the output of the commands, which
    // IsBase64Lines requires to be in lines.
    return testfiles::ReadAll(out).toBase64();
}

// Base64 in lines of 64 characters ending in CR LF, the last one shorter.
bool IsBase64Lines(const QByteArray& text) {
    // The repeated group takes the full lines and the rest takes the last one, with "=" allowed
    // only among its final four characters. For 100 bytes, Base64 has 136 characters: two lines of
    // 64 go to the group and the remaining 8 to the last part. Empty text does not match, since
    // the last line needs at least one character before its CR LF. The pattern is static so that
    // it is built once.
    static const QRegularExpression layout(
        QStringLiteral("^(?:[A-Za-z0-9+/]{64}\\r\\n)*[A-Za-z0-9+/]{0,63}[A-Za-z0-9+/=]{1,4}\\r\\n$"));
    // Latin-1 turns each byte into exactly one character, so a stray byte above 127 stays visible
    // and makes the match fail instead of being merged or dropped.
    return layout.match(QString::fromLatin1(text)).hasMatch();
}

// Gives the permission bits alone: a regular file with st_mode 0100600 yields 0600. A file that
// cannot be examined yields 0, which never equals the 0600 the tests expect, so a missing output
// fails the comparison too.
unsigned ModeOf(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777U : 0U;
}

// Sets the process's umask while it lives.
class Umask {
public:
    // umask() can only be read by setting it, and it returns the mask that was in force; that one
    // call both applies the new mask and saves the old one. The mask belongs to the whole process,
    // not to a thread or a file.
    explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
    // Runs also when a failed QVERIFY returns early from the test, so a failure does not leak the
    // mask into the tests that follow.
    ~Umask() { ::umask(saved_); }
    // A copy would restore the mask a second time, at a moment when another value may be in force.
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t saved_;
};

}  // namespace

// The certificates are made once, while stores, folder, dialogs and form are new for each test and
// each data row, so check marks and files do not carry over. A test scripts the dialogs it expects
// together with the user's answers, triggers the menu action, then has VerifyAllUsed confirm that
// nothing scripted was left over, and last looks at the files.
class CryptoFlowsTest : public QObject {
    Q_OBJECT

private:
    // Issues the three certificates below. It is not added to any store by this class.
    testpki::Issued root_;
    testpki::Issued ana_;    // EC, in "AddressBook" first
    testpki::Issued bruno_;  // RSA, in "AddressBook" second; his key in "My"
    testpki::Issued carla_;  // nowhere: envelopes for her cannot be opened here
    // A folder of its own for each row, so FilesInFolder lists only what that row and its command
    // wrote.
    std::unique_ptr<QTemporaryDir> folder_;
    // Must outlive form_, which is built on a reference to it. Declared before form_, so that even
    // without cleanup() the form would be destroyed first.
    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<TForm1> form_;

    // Only builds the path and creates nothing, which the tests for missing input files rely on.
    QString PathOf(const QString& name) const { return folder_->filePath(name); }

    // Returns the full path so that the same value can be handed to the dialog script and used
    // later to read the file back.
    QString Write(const QString& name, const QByteArray& bytes) const {
        const QString path = PathOf(name);
        testfiles::WriteAll(path, bytes);
        return path;
    }

    // Sorted by name, so that two listings, or a listing and a literal list, can be compared
    // directly whatever order the file system gives.
    QStringList FilesInFolder() const { return QDir(folder_->path()).entryList(QDir::Files, QDir::Name); }

    // What the user does: picks the menu item, which must be there and
    // enabled; a failure goes to the application-wide error box.
    bool Trigger(const QString& actionName) {
        // Looks the action up by object name, as the data rows carry names. A disabled QAction
        // ignores trigger() silently, so that case is reported as false; callers wrap the call in
        // QVERIFY, which stops the test at the caller's own line.
        auto* action = form_->findChild<QAction*>(actionName);
        if (action == nullptr || !action->isEnabled()) {
            return false;
        }
        action->trigger();
        return true;
    }

    // Checks a menu item by triggering it, as a click would. In an exclusive group, triggering an
    // item that is already checked leaves it checked, so this also works for a default such as
    // SHA1. A failed QVERIFY here marks the test as failed but returns only from this helper; the
    // calling test goes on.
    void Check(const QString& itemName) {
        auto* item = form_->findChild<QAction*>(itemName);
        QVERIFY2(item != nullptr, qPrintable(itemName));
        item->trigger();
        QVERIFY(item->isChecked());
    }

    // Loads "Outras Pessoas" and selects a row of it (-1: none).
    void SelectInOutrasPessoas(int row) {
        // setCurrentIndex() does not send activated(), which a combo box sends for a user's choice
        // only. The signal is therefore emitted by hand on the next line, so that the list gets
        // loaded.
        form_->cmbStores->setCurrentIndex(1);
        emit form_->cmbStores->activated(1);
        // The two entries are those init() puts in "AddressBook": row 0 is Ana and row 1 is Bruno.
        QCOMPARE(form_->lstOutras->count(), 2);
        form_->lstOutras->setCurrentRow(row);
        // The current row and the selection are separate states in a list widget, so both are
        // cleared to reach "nothing selected".
        if (row < 0) {
            form_->lstOutras->clearSelection();
        }
    }

    // Any name other than "hash" and "cipher" means the key length group. ValueOfGroup divides the
    // names in the same way, and the two must stay in step or a row would set one group and read
    // another.
    QActionGroup* GroupNamed(const QString& name) const {
        if (name == QLatin1String("hash")) {
            return form_->grpHash;
        }
        return name == QLatin1String("cipher") ? form_->grpCipher : form_->grpKeyLength;
    }

    // Reads the choice through the form's own methods, so the tests cover the step from check
    // marks to service values and not a copy of it.
    int ValueOfGroup(const QString& name) {
        if (name == QLatin1String("hash")) {
            return form_->AlgoritmoDeHash();
        }
        return name == QLatin1String("cipher") ? form_->AlgoritmoDeCifra() : form_->TamanhoDaChave();
    }

private slots:
    // Making RSA keys is slow, so the key pairs are made once and shared by all rows; the tests
    // only read them.
    void initTestCase() {
        InitialiseOpenSsl();
        root_ = testpki::MakeRoot(QStringLiteral("Raiz de Teste"));
        // An EC key beside the two RSA ones: only the RSA recipients are used where an envelope is
        // really made.
        ana_ = testpki::MakeSigner(QStringLiteral("Ana"), root_, testpki::KeyKind::EcP256);
        bruno_ = testpki::MakeSigner(QStringLiteral("Bruno"), root_, testpki::KeyKind::Rsa2048);
        carla_ = testpki::MakeSigner(QStringLiteral("Carla"), root_, testpki::KeyKind::Rsa2048);
    }

    // Runs before each data row, not only before each test function. The order of the two
    // "AddressBook" additions fixes the row numbers that SelectInOutrasPessoas takes.
    void init() {
        storetest::UseFreshStores();
        AddToStore(QStringLiteral("AddressBook"), ana_.certificateDer);
        AddToStore(QStringLiteral("AddressBook"), bruno_.certificateDer);
        // Bruno is the only one whose private key is in a store, so an envelope for him can be
        // opened here and one for Carla cannot.
        AddToStore(QStringLiteral("My"), bruno_.certificateDer, bruno_.privateKeyDer);
        folder_ = std::make_unique<QTemporaryDir>(storetest::ScratchFolder() + QStringLiteral("/files-XXXXXX"));
        QVERIFY(folder_->isValid());
        dialogs_ = std::make_unique<ScriptedDialogs>();
        form_ = std::make_unique<TForm1>(*dialogs_);
    }

    void cleanup() {
        // The form goes first because it refers to the dialogs. Resetting the folder last removes
        // it with everything the row wrote, once nothing can use it any more.
        form_.reset();
        dialogs_.reset();
        folder_.reset();
    }

    // ------------------------------------------------ algorithm choices ---

    void choicesFollowTheirTestOrder_data() {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<int>("expected");
        // Each item alone gives its own value.
        const QList<QPair<const char*, int>> hash{{"SHA1", HashAlgorithm::Sha1},     {"MD2", HashAlgorithm::Md2},
                                                  {"MD4", HashAlgorithm::Md4},       {"MD5", HashAlgorithm::Md5},
                                                  {"SHA256", HashAlgorithm::Sha256}, {"SHA384", HashAlgorithm::Sha384},
                                                  {"SHA512", HashAlgorithm::Sha512}};
        // Each of these rows has a single item checked, so it shows the value of that item
        // whatever the test order is.
        for (const auto& [item, value] : hash) {
            QTest::addRow("hash, %s", item) << "hash" << QStringList{QString::fromLatin1(item)} << value;
        }
        const QList<QPair<const char*, int>> cipher{{"RC2", EncryptionAlgorithm::Rc2},
                                                    {"RC4", EncryptionAlgorithm::Rc4},
                                                    {"DES", EncryptionAlgorithm::Des},
                                                    {"TripleDES", EncryptionAlgorithm::TripleDes},
                                                    {"AES", EncryptionAlgorithm::Aes}};
        for (const auto& [item, value] : cipher) {
            QTest::addRow("cipher, %s", item) << "cipher" << QStringList{QString::fromLatin1(item)} << value;
        }
        const QList<QPair<const char*, int>> length{{"Maximo", KeyLength::Maximum}, {"Tam40", KeyLength::Bits40},
                                                    {"Tam56", KeyLength::Bits56},   {"Tam128", KeyLength::Bits128},
                                                    {"Tam192", KeyLength::Bits192}, {"Tam256", KeyLength::Bits256}};
        for (const auto& [item, value] : length) {
            QTest::addRow("key length, %s", item) << "keyLength" << QStringList{QString::fromLatin1(item)} << value;
        }
        // The test order, not the menu's, decides between two check marks
        // (SHA-256 comes before MD2 in the menu, after it in the tests).
        QTest::newRow("hash, SHA-256 and MD2") << "hash" << QStringList{"SHA256", "MD2"} << HashAlgorithm::Md2;
        // Both marks are set and SHA-384 is tested first, so the result is Sha384. If the order in
        // the form were changed, this row would fail while the single-item rows still passed.
        QTest::newRow("hash, SHA-512 and SHA-384") << "hash" << QStringList{"SHA512", "SHA384"} << HashAlgorithm::Sha384;
        QTest::newRow("cipher, AES and 3DES") << "cipher" << QStringList{"AES", "TripleDES"} << EncryptionAlgorithm::TripleDes;
        QTest::newRow("key length, 256 and 40") << "keyLength" << QStringList{"Tam256", "Tam40"} << KeyLength::Bits40;
        // Maximum is tested before the fixed lengths, so it wins over 192 bits although 192 is
        // checked as well.
        QTest::newRow("key length, 192 and Máximo") << "keyLength" << QStringList{"Tam192", "Maximo"} << KeyLength::Maximum;
        // None checked: the last row's value.
        QTest::newRow("hash, none") << "hash" << QStringList{} << HashAlgorithm::Sha512;
        // An empty group gives AES, while the untouched menu gives RC2: the fallback is the last
        // test's value and not the menu's default.
        QTest::newRow("cipher, none") << "cipher" << QStringList{} << EncryptionAlgorithm::Aes;
        QTest::newRow("key length, none") << "keyLength" << QStringList{} << KeyLength::Bits256;
    }

    void choicesFollowTheirTestOrder() {
        QFETCH(QString, group);
        QFETCH(QStringList, checked);
        QFETCH(int, expected);
        // The menu keeps one check mark per group; the test lifts that to
        // reach the states the test order decides between.
        QActionGroup* radio = GroupNamed(group);
        // Must come before the loop; under the exclusive policy, checking a second item would
        // clear the first, and the last mark could not be removed.
        radio->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
        // Sets each item of the group on or off, so the mark the menu starts with is cleared too
        // unless the row names it.
        for (QAction* item : radio->actions()) {
            item->setChecked(checked.contains(item->objectName()));
        }
        QCOMPARE(ValueOfGroup(group), expected);
    }

    void defaultsAreSha1Rc2AndMaximum() {
        // Untouched menus: the digest shown is SHA-1's, and an encrypted
        // file is RC2 with its longest key (128 bits, RFC 2268 version 3A).
        const QByteArray content = EveryByteAndRandom(4096);
        // No menu item is touched in this test, and both commands run on the same form, so both
        // see the marks the form starts with.
        const QString input = Write(QStringLiteral("documento.bin"), content);
        const peer::Result sha1 = peer::Run(QStringLiteral("sha1sum"), {input});
        QCOMPARE(sha1.exitCode, 0);
        dialogs_->ExpectOpenFile(input, QString());
        dialogs_->ExpectProgress(QStringLiteral("Calculando o hash de \"documento.bin\"…"));
        // sha1sum prints the digest, then spaces and the file name. A SHA-1 digest has 20 bytes,
        // so its hexadecimal text is the first 40 characters.
        dialogs_->ExpectInformation(QStringLiteral("Message digest:\r") + QString::fromLatin1(sha1.out.left(40)));
        QVERIFY(Trigger(QStringLiteral("Calcular")));
        QVERIFY(dialogs_->VerifyAllUsed());

        const QString output = PathOf(QStringLiteral("documento.txt"));
        dialogs_->ExpectOpenFile(input, QString());
        dialogs_->ExpectSaveFile(output, QString(), QString());
        dialogs_->ExpectPrompt(QStringLiteral("Senha"), QStringLiteral("Senha:"), true, kPassword);
        dialogs_->ExpectProgress(QStringLiteral("Criptografando \"documento.bin\"…"));
        QVERIFY(Trigger(QStringLiteral("CriptografarArquivo")));
        QVERIFY(dialogs_->VerifyAllUsed());
        // The output is Base64 text and has to be decoded first; fromBase64 skips the line breaks.
        // The cipher is then read from the message itself, so the check does not depend on what
        // the form reports.
        QCOMPARE(peer::ContentCipherOf(QByteArray::fromBase64(testfiles::ReadAll(output))),
                 QStringLiteral("rc2-cbc :3A"));
    }

    // --------------------------------------------------- document hash ---

    void digestIsShownAsLaidOut_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("peer");  // program and options; empty: known digest below
        QTest::addColumn<QString>("known");
        // More than 3 MiB, so that the digest is taken over a long file as well as over the very
        // short ones below.
        const QByteArray mixed = EveryByteAndRandom(3 * 1024 * 1024);
        QTest::newRow("SHA-1") << "SHA1" << mixed << QStringList{"sha1sum"} << QString();
        QTest::newRow("SHA-256") << "SHA256" << mixed << QStringList{"sha256sum"} << QString();
        // An empty file is valid input: it has a digest like any other and must not be reported as
        // an error.
        QTest::newRow("SHA-256, empty file") << "SHA256" << QByteArray() << QStringList{"sha256sum"} << QString();
        // A single zero byte would look like an empty file to code that treats content as
        // zero-terminated text, and the digest would then be that of the row above.
        QTest::newRow("SHA-256, one byte") << "SHA256" << QByteArray(1, '\0') << QStringList{"sha256sum"} << QString();
        QTest::newRow("SHA-384") << "SHA384" << mixed << QStringList{"sha384sum"} << QString();
        QTest::newRow("SHA-512") << "SHA512" << mixed << QStringList{"sha512sum"} << QString();
        QTest::newRow("MD5") << "MD5" << mixed << QStringList{"md5sum"} << QString();
        // With -r, openssl prints the digest first and the file name after a space, as the sha*sum
        // programs do, so the test can split the output of both in the same way.
        QTest::newRow("MD4") << "MD4" << mixed << QStringList{"openssl", "dgst", "-md4", "-r"} << QString();
        // RFC 1319, appendix A.5: no peer tool here has MD2.
        QTest::newRow("MD2, abc") << "MD2" << QByteArray("abc") << QStringList{}
                                  << "da853b0d3f88d99b30283a69e6ded6bb";
        QTest::newRow("MD2, message digest") << "MD2" << QByteArray("message digest") << QStringList{}
                                             << "ab4f496bfb2a530b219ff33031fe06b0";
    }

    void digestIsShownAsLaidOut() {
        QFETCH(QString, item);
        QFETCH(QByteArray, content);
        // The variable hides nothing that is needed: in peer::Result and peer::Run the name before
        // "::" is looked up among namespaces and types only.
        QFETCH(QStringList, peer);
        QFETCH(QString, known);
        const QString input = Write(QStringLiteral("imagem.iso"), content);
        // Used as it is for the rows with a published digest; the others replace it with the peer
        // tool's answer.
        QString expected = known;
        if (!peer.isEmpty()) {
            const peer::Result printed = peer.first() == QLatin1String("openssl")
                                             ? peer::OpenSsl(peer.mid(1) + QStringList{input})
                                             : peer::Run(peer.first(), peer.mid(1) + QStringList{input});
            QVERIFY2(printed.exitCode == 0, printed.err.constData());
            // Everything before the first space, which is the digest for each of the tools listed.
            // Taking it by position and not by length lets one line serve digests from 32
            // characters (MD5) to 128 (SHA-512).
            expected = QString::fromLatin1(printed.out.split(' ').first());
        }
        Check(item);
        dialogs_->ExpectOpenFile(input, QString());
        dialogs_->ExpectProgress(QStringLiteral("Calculando o hash de \"imagem.iso\"…"));
        // Open dialog, progress and this information box make up the three dialogs counted below.
        dialogs_->ExpectInformation(QStringLiteral("Message digest:\r") + expected);
        QVERIFY(Trigger(QStringLiteral("Calcular")));
        QVERIFY(dialogs_->VerifyAllUsed());
        // One box, and nothing written beside the document.
        QCOMPARE(dialogs_->AllShown().size(), 3);
        QCOMPARE(FilesInFolder(), QStringList{QStringLiteral("imagem.iso")});
    }

    // ------------------------------------------------ the flows' steps ---

    void cancelAtEachStepStopsThere_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("cancelAt");
        QTest::newRow("Calcular, file") << "Calcular" << "open";
        // The four commands that write a file share the same first steps, so each gets a row for a
        // cancelled input dialog and one for a cancelled output dialog.
        for (const char* command : {"CriptografarArquivo", "DescriptografarArquivo", "CriarEnvelope", "AbrirEnvelope"}) {
            QTest::addRow("%s, file", command) << command << "open";
            QTest::addRow("%s, output", command) << command << "save";
        }
        // Only encrypting stops at a cancelled password. Decrypting goes on with an empty one and
        // gets an error, which the row "password prompt cancelled" further down covers.
        QTest::newRow("CriptografarArquivo, password") << "CriptografarArquivo" << "password";
    }

    void cancelAtEachStepStopsThere() {
        QFETCH(QString, command);
        QFETCH(QString, cancelAt);
        // CriarEnvelope shows no dialog at all without a selection, so a recipient is selected for
        // every row; otherwise its rows would end before the step they are about.
        SelectInOutrasPessoas(1);
        const QString input = Write(QStringLiteral("entrada"), "conteúdo");
        const QString output = PathOf(QStringLiteral("saida"));
        // std::nullopt stands for the user pressing cancel. Nothing is scripted after the
        // cancelled step, so the command is expected to show no further dialog, not even a
        // progress one.
        dialogs_->ExpectOpenFile(cancelAt == QLatin1String("open") ? std::nullopt : std::optional(input), QString());
        if (cancelAt != QLatin1String("open")) {
            dialogs_->ExpectSaveFile(cancelAt == QLatin1String("save") ? std::nullopt : std::optional(output), QString(),
                                     QString());
        }
        if (cancelAt == QLatin1String("password")) {
            dialogs_->ExpectPrompt(QStringLiteral("Senha"), QStringLiteral("Senha:"), true, std::nullopt);
        }
        QVERIFY(Trigger(command));
        QVERIFY(dialogs_->VerifyAllUsed());
        // Only the input is left: choosing an output name and cancelling later must not already
        // have created "saida".
        QCOMPARE(FilesInFolder(), QStringList{QStringLiteral("entrada")});
    }

    // Must fail: the output written over the input would replace the
    // user's only copy (for an encrypted file or an envelope, with one only
    // the password or the recipient opens). Refused once both names are
    // known, before the input is read or a password asked for.
    void outputOverTheInputIsRefused_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("error");  // %1: the input's path
        QTest::newRow("encrypting") << "CriptografarArquivo"
                                    << "O arquivo criptografado não pode ser gravado sobre o próprio arquivo \"%1\": "
                                       "escolha outro arquivo de saída.";
        QTest::newRow("decrypting") << "DescriptografarArquivo"
                                    << "O arquivo descriptografado não pode ser gravado sobre a própria mensagem \"%1\": "
                                       "escolha outro arquivo de saída.";
        QTest::newRow("making an envelope")
            << "CriarEnvelope"
            << "O envelope não pode ser gravado sobre o próprio documento \"%1\": escolha outro arquivo de saída.";
        QTest::newRow("opening an envelope")
            << "AbrirEnvelope"
            << "O conteúdo do envelope não pode ser gravado sobre o próprio envelope \"%1\": escolha outro arquivo de "
               "saída.";
    }

    void outputOverTheInputIsRefused() {
        QFETCH(QString, command);
        QFETCH(QString, error);
        // Needed by the CriarEnvelope row only, which would otherwise end before it could compare
        // the two names.
        SelectInOutrasPessoas(1);
        const QByteArray content = "conteúdo da única cópia";
        const QString input = Write(QStringLiteral("unica-copia.txt"), content);
        dialogs_->ExpectOpenFile(input, QString());
        // The same path as the input. No prompt and no progress are scripted after it, so the
        // refusal has to come straight after this dialog.
        dialogs_->ExpectSaveFile(input, QString(), QString());
        dialogs_->ExpectError(error.arg(input));
        QVERIFY(Trigger(command));
        QVERIFY(dialogs_->VerifyAllUsed());
        QCOMPARE(testfiles::ReadAll(input), content);
        QCOMPARE(FilesInFolder(), QStringList{QStringLiteral("unica-copia.txt")});
    }

    void criarEnvelopeWithNoSelectionShowsNothing_data() {
        QTest::addColumn<bool>("listLoaded");
        QTest::newRow("list loaded, nothing selected") << true;
        QTest::newRow("list never loaded") << false;
    }

    void criarEnvelopeWithNoSelectionShowsNothing() {
        // Two ways to have no recipient: a filled list without a selected row, and a list that is
        // still empty because the combo box was never used.
        QFETCH(bool, listLoaded);
        if (listLoaded) {
            SelectInOutrasPessoas(-1);
        }
        // Trigger returns true only for an enabled action, so this also shows that the command
        // stays available without a selection and simply does nothing.
        QVERIFY(Trigger(QStringLiteral("CriarEnvelope")));
        QVERIFY(dialogs_->AllShown().isEmpty());
    }

    void encryptedFileOpensWithOpensslAndHere() {
        const QByteArray content = EveryByteAndRandom(64 * 1024);
        const QString input = Write(QStringLiteral("contrato.pdf"), content);
        // An output that exists is replaced whole, also by a shorter text.
        const QString output = Write(QStringLiteral("contrato.txt"), QByteArray(1024 * 1024, 'x'));
        Check(QStringLiteral("AES"));
        Check(QStringLiteral("Tam256"));
        dialogs_->ExpectOpenFile(input, QString());
        dialogs_->ExpectSaveFile(output, QString(), QString());
        dialogs_->ExpectPrompt(QStringLiteral("Senha"), QStringLiteral("Senha:"), true, kPassword);
        dialogs_->ExpectProgress(QStringLiteral("Criptografando \"contrato.pdf\"…"));
        QVERIFY(Trigger(QStringLiteral("CriptografarArquivo")));
        QVERIFY(dialogs_->VerifyAllUsed());

        // Plain Base64 text that a text editor opens, and openssl decrypts
        // once decoded.
        const QByteArray text = testfiles::ReadAll(output);
        // Also shows that nothing of the old 1 MiB is left at the end: "x" is itself a Base64
        // character, but the old bytes hold no CR LF and their remains would break the line
        // layout.
        QVERIFY(IsBase64Lines(text));
        const QByteArray der = QByteArray::fromBase64(text);
        QCOMPARE(peer::ContentCipherOf(der), QStringLiteral("aes-256-cbc"));
        const QString derFile = Write(QStringLiteral("contrato.der"), der);
        const QString opened = PathOf(QStringLiteral("aberto-openssl"));
        // Only the password is handed over. openssl takes the cipher and the key derivation
        // settings from the message, so success means that the message describes itself
        // completely.
        const peer::Result decrypted = peer::OpenSsl(
            {QStringLiteral("cms"), QStringLiteral("-decrypt"), QStringLiteral("-binary"), QStringLiteral("-inform"),
             QStringLiteral("DER"), QStringLiteral("-in"), derFile, QStringLiteral("-out"), opened,
             QStringLiteral("-pwri_password"), kPassword});
        QVERIFY2(decrypted.exitCode == 0, decrypted.err.constData());
        QCOMPARE(testfiles::ReadAll(opened), content);

        // Decrypting here ignores the menus: the message names its cipher.
        // The plaintext is the user's alone, over a file others could read
        // and whatever the umask.
        Check(QStringLiteral("DES"));
        Check(QStringLiteral("Tam40"));
        const QString back = Write(QStringLiteral("contrato-de-volta.pdf"), "antigo");
        // Gives the old file mode 0644, so that a command which merely rewrote it in place would
        // leave the plaintext readable by others and fail the mode check below.
        QVERIFY(QFile::setPermissions(back, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        // Lives to the end of the test. A file created with 0666 under this mask gets 0666 & ~022
        // = 0644, so the 0600 expected below can only come from the command itself.
        const Umask mask(022);
        dialogs_->ExpectOpenFile(output, QString());
        dialogs_->ExpectSaveFile(back, QString(), QString());
        dialogs_->ExpectPrompt(QStringLiteral("Senha"), QStringLiteral("Senha:"), true, kPassword);
        dialogs_->ExpectProgress(QStringLiteral("Descriptografando \"contrato.txt\"…"));
        QVERIFY(Trigger(QStringLiteral("DescriptografarArquivo")));
        QVERIFY(dialogs_->VerifyAllUsed());
        QCOMPARE(testfiles::ReadAll(back), content);
        QCOMPARE(ModeOf(back), 0600U);
    }

    void envelopeForTheSelectedCertificateOpensWithItsKey() {
        const QByteArray content = EveryByteAndRandom(64 * 1024);
        const QString input = Write(QStringLiteral("planilha.xlsx"), content);
        const QString output = PathOf(QStringLiteral("planilha.env"));
        // The second of two: the position leads to Bruno, not to Ana.
        SelectInOutrasPessoas(1);
        // The key length menu is left alone, so this envelope is made with the default Maximum.
        Check(QStringLiteral("TripleDES"));
        dialogs_->ExpectOpenFile(input, QString());
        dialogs_->ExpectSaveFile(output, QString(), QString());
        dialogs_->ExpectProgress(QStringLiteral("Criando o envelope de \"planilha.xlsx\"…"));
        QVERIFY(Trigger(QStringLiteral("CriarEnvelope")));
        QVERIFY(dialogs_->VerifyAllUsed());

        const QByteArray text = testfiles::ReadAll(output);
        QVERIFY(IsBase64Lines(text));
        const QByteArray der = QByteArray::fromBase64(text);
        // The service's name for the cipher is TripleDes; openssl's is des-ede3-cbc, for three-key
        // triple DES in CBC mode.
        QCOMPARE(peer::ContentCipherOf(der), QStringLiteral("des-ede3-cbc"));
        const QString derFile = Write(QStringLiteral("planilha.der"), der);
        // openssl uses the certificate to find the matching recipient entry in the envelope, and
        // the key in the next file to open it. Both are Bruno's, so an envelope made for Ana would
        // fail here.
        const QString certificate = Write(QStringLiteral("bruno.pem"), bruno_.certificatePem().toLatin1());
        const QString key = Write(QStringLiteral("bruno.key"), bruno_.privateKeyPem().toLatin1());
        const QString opened = PathOf(QStringLiteral("aberto-openssl"));
        const peer::Result decrypted = peer::OpenSsl(
            {QStringLiteral("cms"), QStringLiteral("-decrypt"), QStringLiteral("-binary"), QStringLiteral("-inform"),
             QStringLiteral("DER"), QStringLiteral("-in"), derFile, QStringLiteral("-recip"), certificate,
             QStringLiteral("-inkey"), key, QStringLiteral("-out"), opened});
        QVERIFY2(decrypted.exitCode == 0, decrypted.err.constData());
        QCOMPARE(testfiles::ReadAll(opened), content);

        // Bruno's key is in "My": the envelope opens here, whatever the
        // menus say now, into a file for the user alone.
        Check(QStringLiteral("RC4"));
        Check(QStringLiteral("Tam40"));
        // Not created beforehand, unlike the output in the password test: there a readable file is
        // replaced, here a new one is made, and both must end with mode 0600.
        const QString back = PathOf(QStringLiteral("planilha-aberta.xlsx"));
        const Umask mask(022);
        dialogs_->ExpectOpenFile(output, QString());
        dialogs_->ExpectSaveFile(back, QString(), QString());
        dialogs_->ExpectProgress(QStringLiteral("Abrindo o envelope \"planilha.env\"…"));
        QVERIFY(Trigger(QStringLiteral("AbrirEnvelope")));
        QVERIFY(dialogs_->VerifyAllUsed());
        QCOMPARE(testfiles::ReadAll(back), content);
        QCOMPARE(ModeOf(back), 0600U);
    }

    // ------------------------------------------------------- bad input ---

    void badInputShowsItsErrorAndWritesNothing_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("menuItems");  // checked before the command
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("missing");  // the input file does not exist
        QTest::addColumn<bool>("prompted");
        QTest::addColumn<QString>("answer");  // "" with prompted: the prompt is cancelled
        QTest::addColumn<bool>("worked");     // the service was reached
        QTest::addColumn<QString>("error");   // %1: the input's path

        // Qt Test calls a data function once, before init() of its first row, so folder_, dialogs_
        // and form_ are null here. Both messages are therefore made by the helpers that need only
        // the scratch folder and the certificates from initTestCase().
        const QByteArray message = PasswordMessage("conteúdo secreto", kPassword);
        const QByteArray forCarla = EnvelopeFor("conteúdo secreto", carla_);
        const QString damaged = QStringLiteral("A mensagem criptografada está danificada ou incompleta.");
        // The %1 stays in the text because the input's path is known only once the row runs; the
        // test fills it in.
        const QString missing = QStringLiteral("Não foi possível abrir o arquivo \"%1\": o arquivo ou a pasta não existe.");
        const QString decrypt = QStringLiteral("DescriptografarArquivo");

        // The message itself is intact, so this error must differ from the one for a damaged
        // message.
        QTest::newRow("wrong password") << decrypt << QStringList() << message << false << true << "outra senha" << true
                                        << "A senha está incorreta.";
        // A cancelled prompt gives the empty password, which this message
        // was not made with.
        QTest::newRow("password prompt cancelled") << decrypt << QStringList() << message << false << true << "" << true
                                                   << "Nenhuma senha foi informada.";
        QTest::newRow("not an encrypted message") << decrypt << QStringList() << QByteArray("uma carta qualquer, à mão")
                                                  << false << true << kPassword << true
                                                  << "O arquivo não é uma mensagem criptografada: o texto não é Base64.";
        // Half of the text still consists of Base64 characters, so the complaint is about the
        // message and not about its encoding, unlike in the row above.
        QTest::newRow("Base64 cut short") << decrypt << QStringList() << message.left(message.size() / 2) << false
                                          << true << kPassword << true << damaged;
        // Well-formed, but encrypted for a certificate. The reverse case, a password message given
        // to AbrirEnvelope, is further down; each command has to recognise the other's format.
        QTest::newRow("an envelope is no password message")
            << decrypt << QStringList() << forCarla << false << true << kPassword << true
            << "O arquivo não é uma mensagem criptografada com senha.";
        // Unreadable: the reader says so and no password is asked for.
        QTest::newRow("decrypting, input missing") << decrypt << QStringList() << QByteArray() << true << false << ""
                                                   << false << missing;
        QTest::newRow("encrypting, input missing") << "CriptografarArquivo" << QStringList() << QByteArray() << true
                                                   << false << "" << false << missing;
        // The menus' pair reaches the service unchanged, which refuses it.
        QTest::newRow("encrypting, AES with 40-bit")
            << "CriptografarArquivo" << QStringList{"AES", "Tam40"} << QByteArray("conteúdo") << false << true
            << kPassword << true << "O algoritmo AES não aceita chave de 40 bits.";
        // Same refusal as for the password command, but without a prompt, as an envelope needs no
        // password.
        QTest::newRow("envelope, AES with 40-bit") << "CriarEnvelope" << QStringList{"AES", "Tam40"}
                                                   << QByteArray("conteúdo") << false << false << "" << true
                                                   << "O algoritmo AES não aceita chave de 40 bits.";
        QTest::newRow("envelope, input missing") << "CriarEnvelope" << QStringList() << QByteArray() << true << false
                                                 << "" << false << missing;
        // Carla's key is in no store. The envelope is otherwise valid, so the command has to
        // search the stores before it can give this error.
        QTest::newRow("envelope for someone else")
            << "AbrirEnvelope" << QStringList() << forCarla << false << false << "" << true
            << "Este envelope não é dirigido a nenhum dos seus certificados com chave privada (procurados em "
               "Pessoal, Outras Pessoas, Autoridades de Certificação Intermediárias e Autoridades de "
               "Certificação Raiz Confiáveis).";
        QTest::newRow("a password message is no envelope") << "AbrirEnvelope" << QStringList() << message << false
                                                           << false << "" << true << "O arquivo não é um envelope.";
        QTest::newRow("opening, input missing") << "AbrirEnvelope" << QStringList() << QByteArray() << true << false
                                                << "" << false << missing;
    }

    void badInputShowsItsErrorAndWritesNothing() {
        QFETCH(QString, command);
        QFETCH(QStringList, menuItems);
        QFETCH(QByteArray, input);
        QFETCH(bool, missing);
        QFETCH(bool, prompted);
        QFETCH(QString, answer);
        QFETCH(bool, worked);
        QFETCH(QString, error);
        // Only CriarEnvelope uses the selection. It is made for all rows so that the envelope rows
        // get past the check for a recipient.
        SelectInOutrasPessoas(0);
        for (const QString& item : menuItems) {
            Check(item);
        }
        // For a missing input the path is only built, so the dialog returns the name of a file
        // that does not exist.
        const QString inputPath = missing ? PathOf(QStringLiteral("sumiu.bin")) : Write(QStringLiteral("entrada.bin"), input);
        const QString output = Write(QStringLiteral("saida.bin"), kOldOutput);
        // Taken after the input and the old output are written and before the command runs, so any
        // later difference is the command's doing.
        const QStringList filesBefore = FilesInFolder();

        dialogs_->ExpectOpenFile(inputPath, QString());
        dialogs_->ExpectSaveFile(output, QString(), QString());
        if (prompted) {
            // The empty string in the data stands for a cancelled prompt, since a data column of
            // type QString cannot hold std::nullopt.
            dialogs_->ExpectPrompt(QStringLiteral("Senha"), QStringLiteral("Senha:"), true,
                                   answer.isEmpty() ? std::nullopt : std::optional(answer));
        }
        // The progress dialog belongs to the service's work. Where the input cannot be opened, the
        // command fails earlier and none may appear.
        if (worked) {
            // Holds just the commands used in the rows above. A row with another command would get
            // an empty label from value(), so it needs an entry here.
            const QHash<QString, QString> labels{
                {QStringLiteral("CriptografarArquivo"), QStringLiteral("Criptografando \"entrada.bin\"…")},
                {QStringLiteral("DescriptografarArquivo"), QStringLiteral("Descriptografando \"entrada.bin\"…")},
                {QStringLiteral("CriarEnvelope"), QStringLiteral("Criando o envelope de \"entrada.bin\"…")},
                {QStringLiteral("AbrirEnvelope"), QStringLiteral("Abrindo o envelope \"entrada.bin\"…")}};
            dialogs_->ExpectProgress(labels.value(command));
        }
        // arg() warns when the text has no place marker, so the path is filled in only for the
        // messages that contain %1.
        dialogs_->ExpectError(error.contains(QLatin1String("%1")) ? error.arg(inputPath) : error);
        QVERIFY(Trigger(command));
        QVERIFY(dialogs_->VerifyAllUsed());
        // Nothing written: the output keeps what it had, and no other file
        // (no temporary one either) is left beside it.
        QCOMPARE(testfiles::ReadAll(output), kOldOutput);
        QCOMPARE(FilesInFolder(), filesBefore);
    }

    // The file is never created. No progress is scripted, so the command has to notice this before
    // hashing starts, and no digest box may follow the error.
    void unreadableDocumentIsNotHashed() {
        const QString input = PathOf(QStringLiteral("sumiu.iso"));
        dialogs_->ExpectOpenFile(input, QString());
        dialogs_->ExpectError(
            QStringLiteral("Não foi possível abrir o arquivo \"%1\": o arquivo ou a pasta não existe.").arg(input));
        QVERIFY(Trigger(QStringLiteral("Calcular")));
        QVERIFY(dialogs_->VerifyAllUsed());
    }
};

// Provides main() with the application object the widgets need. The .moc file is included after it
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(CryptoFlowsTest)
#include "tst_crypto_flows.moc"
