// IStore3::Load against files made by the openssl tool: certificates,
// PKCS #7 bundles and PFX files of every kind it writes, with their keys and
// chains; PFX files exported by NSS (BER, fixtures/make-nss-pfx.sh), read as
// openssl reads them; a table of bad files, each with its own message and the store
// left as it was; the user's confirmation for "Root"; and a removed
// certificate whose key comes back when it is imported again.

#include "CraftedPfx.h"
#include "StoreFiles.h"

#include "CertService.h"
#include "ServiceEnvironment.h"
#include "ServiceErrors.h"
#include "StoreAdmin.h"
#include "certificate/Certificate.h"
#include "storage/KeyVault.h"
#include "storeio/SerializedStore.h"

#include <QTemporaryDir>
#include <QtEndian>

#include <openssl/err.h>
#include <openssl/pem.h>

using namespace certservice;
using storefiles::Chain;
using storefiles::Contents;
using storefiles::Openssl;
using storefiles::Thumbprint;

namespace {

constexpr int kExportable = KeyStorage::Exportable;

// d2i_X509 moves the pointer it is given past what it read, so it gets a local cursor and not the
// array's own pointer. Bytes that do not parse give a null X509Ptr.
X509Ptr X509Of(const QByteArray& der) {
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.constData());
    return X509Ptr(d2i_X509(nullptr, &cursor, der.size()));
}

// d2i_AutoPrivateKey works out the key type from the DER itself, so the same helper serves RSA and
// EC keys. It takes no password: the PKCS #8 bytes must be unencrypted. On failure the pointer is
// null.
EvpPkeyPtr KeyOf(const QByteArray& pkcs8) {
    const auto* cursor = reinterpret_cast<const unsigned char*>(pkcs8.constData());
    return EvpPkeyPtr(d2i_AutoPrivateKey(nullptr, &cursor, pkcs8.size()));
}

// The signer's key as the store holds it now is the one the test PKI made.
bool StoredKeyIsTheSigners(const Chain& chain) {
    // The stored key is looked up by the certificate alone, the way code that holds only a
    // certificate has to find it, and is then compared with the key the chain was built with.
    const X509Ptr certificate = X509Of(chain.signer.certificateDer);
    const auto stored = storage::PrivateKeyFor(certificate.get());
    const EvpPkeyPtr original = KeyOf(chain.signer.privateKeyDer);
    // EVP_PKEY_eq also returns negative values, for keys of different types or a comparison it
    // does not support. Only 1 means equal, so the result must not be used as a plain truth value.
    return stored && EVP_PKEY_eq(stored->key.get(), original.get()) == 1;
}

// Drops the BEGIN and END lines and the blank ones but keeps the line breaks between the rest, so
// the result is Base64 wrapped as in the PEM, with one newline at its end.
QByteArray PemBody(const QByteArray& pem) {
    QList<QByteArray> lines = pem.split('\n');
    lines.removeIf([](const QByteArray& line) { return line.startsWith("-----") || line.isEmpty(); });
    return lines.join("\n") + "\n";
}

// Works on its own copy, taken by value, so the caller's bytes stay as they were. Only the lowest
// bit changes, for example A0 to A1, and the size does not. The index must lie inside the array.
QByteArray Flipped(QByteArray bytes, qsizetype at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return bytes;
}

// PFX_FIXTURES_DIR has to be defined by the build as a quoted string, because it is joined to the
// file name by literal concatenation.
const QString kNssPfx = QStringLiteral(PFX_FIXTURES_DIR "/nss-export.p12");
const QString kNssLegacyPfx = QStringLiteral(PFX_FIXTURES_DIR "/nss-export-legacy.p12");
const QString kNssPassword = QStringLiteral("senha-do-navegador");

// A store's contents as Contents() gives them, for what openssl finds in
// a PFX: its certificates in file order, "+chave" on the one its key is for.
QStringList ContentsOpensslReads(const QString& file, const QString& password, bool legacy) {
    QStringList common{QStringLiteral("pkcs12"), QStringLiteral("-in"), file, QStringLiteral("-passin"),
                       QStringLiteral("pass:") + password};
    // RC2-40 is found in OpenSSL 3's legacy provider, which the command loads only when given this
    // option. Without it the older kind of file would fail here before the import was even tried.
    if (legacy) {
        common << QStringLiteral("-legacy");
    }
    // The certificates and the key are read by two separate runs so that each output holds one
    // kind of PEM block. With -nodes the key comes out unencrypted and can be parsed below without
    // a password prompt.
    const auto certificates = Openssl(common + QStringList{QStringLiteral("-nokeys")});
    const auto keys = Openssl(common + QStringList{QStringLiteral("-nocerts"), QStringLiteral("-nodes")});
    // An empty list stands for failure. The caller must check the size before comparing, or a
    // failed openssl and an import that brought nothing would look equal.
    if (certificates.exitCode != 0 || keys.exitCode != 0) {
        qWarning("openssl pkcs12: %s%s", certificates.err.constData(), keys.err.constData());
        return {};
    }
    // BIO_new_mem_buf reads the array in place without copying it, so keys and certificates must
    // outlive the BIOs made over them.
    BioPtr keyBio(BIO_new_mem_buf(keys.out.constData(), static_cast<int>(keys.out.size())));
    const EvpPkeyPtr key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    BioPtr bio(BIO_new_mem_buf(certificates.out.constData(), static_cast<int>(certificates.out.size())));
    QStringList contents;
    // Text between the blocks, such as the bag attributes openssl prints, is skipped by the PEM
    // reader. The loop ends when no further BEGIN line is found and the read gives null.
    while (X509Ptr certificate{PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)}) {
        unsigned char* der = nullptr;
        const int length = i2d_X509(certificate.get(), &der);
        // Called with a null pointer, i2d_X509 allocates the buffer itself; this owner frees it at
        // the end of each turn, after Thumbprint has used the bytes.
        const OpenSslBufferPtr<unsigned char> owned(der);
        const bool hasKey = key && X509_check_private_key(certificate.get(), key.get()) == 1;
        contents << Thumbprint(QByteArray(reinterpret_cast<const char*>(der), length)) +
                        (hasKey ? QStringLiteral("+chave") : QString());
    }
    // The read that ended the loop left a "no start line" error in OpenSSL's queue, and each
    // certificate the key does not match left one too. They are cleared so that later code does
    // not take them for its own.
    ERR_clear_error();
    return contents;
}

// Both helpers use little-endian 32-bit words, the byte order of the serialized store, whatever
// the host's order. Neither checks the offset: four bytes must be there from it on.
quint32 Word(QByteArray& bytes, qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); }
void SetWord(QByteArray& bytes, qsizetype at, quint32 value) { qToLittleEndian(value, bytes.data() + at); }

}  // namespace

// The scratch folder lasts for the whole run while the stores are renewed for each test, so a file
// left by one test is still there in the next. Tests that reuse a name must overwrite the file or
// remove it first.
class StoreImportTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir folder_{storetest::ScratchFolder() + QStringLiteral("/files-XXXXXX")};
    // Filled by the confirmation hook, one entry per question, in the order asked. Tests clear it
    // after set-up steps so that only the questions of the call being checked are counted.
    QStringList questions_;
    // Read by the hook at the moment of each question, so a test can change its mind halfway
    // without installing another hook.
    bool answer_ = true;

    QString Path(const QString& name) const { return folder_.filePath(name); }

    // A PFX made by openssl pkcs12 -export from the shared chain.
    QByteArray PeerPfx(const QStringList& options, const QString& password) {
        // Has to come before the command, which takes signer.pem, key.pem and chain.pem from this
        // same folder.
        Chain::Shared().WritePem(folder_.path());
        const QString out = Path(QStringLiteral("peer.pfx"));
        // If openssl failed with the previous call's output still in place, that old PFX would be
        // read below as if it were the one asked for now.
        QFile::remove(out);
        const auto result = Openssl(QStringList{QStringLiteral("pkcs12"), QStringLiteral("-export"),
                                                QStringLiteral("-in"), Path(QStringLiteral("signer.pem")),
                                                QStringLiteral("-inkey"), Path(QStringLiteral("key.pem")),
                                                QStringLiteral("-certfile"), Path(QStringLiteral("chain.pem")),
                                                QStringLiteral("-passout"), QStringLiteral("pass:") + password,
                                                QStringLiteral("-out"), out} +
                                    options);
        if (result.exitCode != 0) {
            qWarning("openssl pkcs12 -export: %s", result.err.constData());
        }
        return testfiles::ReadAll(out);
    }

    // The certificates go in as signer, intermediate, root, the order the tests compare against.
    // With -nocrl the command asks for no revocation list, and the bundle is taken from its
    // standard output, not from a file.
    QByteArray PeerPkcs7(const QString& outform) {
        const Chain& chain = Chain::Shared();
        const QString all = Path(QStringLiteral("all.pem"));
        testfiles::WriteAll(all, (chain.signer.certificatePem() + chain.intermediate.certificatePem() +
                                  chain.root.certificatePem())
                                     .toLatin1());
        const auto result = Openssl({QStringLiteral("crl2pkcs7"), QStringLiteral("-nocrl"), QStringLiteral("-certfile"),
                                     all, QStringLiteral("-outform"), outform});
        if (result.exitCode != 0) {
            qWarning("openssl crl2pkcs7: %s", result.err.constData());
        }
        return result.out;
    }

    // Holds two certificates, the first with no property and the second with one of 20 bytes. The
    // property is written before the certificate it belongs to, and the table of bad files counts
    // on this layout when it computes offsets.
    QByteArray SerializedOfChain() {
        const Chain& chain = Chain::Shared();
        return storeio::WriteSerializedStore({{chain.signer.certificateDer, {}},
                                              {chain.intermediate.certificateDer, {{3, QByteArray(20, 'x')}}}});
    }

private slots:
    void initTestCase() {
        QVERIFY(folder_.isValid());
        InitialiseOpenSsl();
        // Stands in for the user: it records the question and gives the prepared answer at once,
        // so no test waits for a dialog. It is installed once and serves the whole run.
        SetConfirmHook([this](const QString& question) {
            questions_ << question;
            return answer_;
        });
    }

    // Qt Test runs this before each row of a table as well as before each plain test, so no row
    // sees certificates, keys or questions left by the row before it. The _data function has
    // already run by then.
    void init() {
        storetest::UseFreshStores();
        questions_.clear();
        answer_ = true;
    }

    void pfxFromOpensslImportsWithKeyAndChain_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("password");
        QTest::newRow("modern (AES-256, PBKDF2, SHA-256 MAC)") << QStringList{} << "segredo";
        QTest::newRow("legacy (RC2-40, 3DES, SHA-1 MAC)") << QStringList{"-legacy"} << "segredo";
        QTest::newRow("no MAC") << QStringList{"-nomac"} << "segredo";
        // The MAC key is derived from the password as UTF-16, the PBES2 keys from its UTF-8 bytes:
        // "ã" is 00 E3 in one and C3 A3 in the other. A mistake in either conversion stays hidden
        // while passwords are plain ASCII.
        QTest::newRow("accented password") << QStringList{} << "pão-de-açúcar";
        QTest::newRow("empty password") << QStringList{} << "";
        QTest::newRow("legacy, empty password") << QStringList{"-legacy"} << "";
        QTest::newRow("no password at all: no encryption, no MAC")
            << QStringList{"-keypbe", "NONE", "-certpbe", "NONE", "-nomac"} << "";
    }

    void pfxFromOpensslImportsWithKeyAndChain() {
        QFETCH(QStringList, options);
        QFETCH(QString, password);
        const QByteArray pfx = PeerPfx(options, password);
        QVERIFY(!pfx.isEmpty());
        const QString file = Path(QStringLiteral("ana.pfx"));
        testfiles::WriteAll(file, pfx);

        storetest::OpenStore(QStringLiteral("My"))->Load(file, password, kExportable);

        // Thumbprints() gives signer, intermediate, root, and the store must keep that order.
        // Expecting "+chave" on the first alone also catches a key tied to the wrong certificate
        // of the chain.
        const QStringList expected = Chain::Shared().Thumbprints();
        QCOMPARE(Contents(QStringLiteral("My")),
                 (QStringList{expected[0] + QStringLiteral("+chave"), expected[1], expected[2]}));
        // "+chave" shows only that some key is there; this compares it with the original.
        QVERIFY(StoredKeyIsTheSigners(Chain::Shared()));
    }

    // Browsers and mail programs built on NSS export BER: indefinite lengths
    // and constructed strings from the outer SEQUENCE down.
    void pfxFromNssImportsWithKeyAndChain_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("legacy");
        QTest::newRow("NSS's defaults (AES-256, PBKDF2, SHA-256 MAC)") << kNssPfx << false;
        QTest::newRow("NSS legacy (3DES, RC2-40, SHA-1 MAC)") << kNssLegacyPfx << true;
    }

    void pfxFromNssImportsWithKeyAndChain() {
        QFETCH(QString, file);
        QFETCH(bool, legacy);
        // Makes sure the fixture is still BER, where 30 80 opens a SEQUENCE of indefinite length.
        // Had it been re-encoded as DER, the import could pass without touching the case this test
        // is for.
        QVERIFY2(testfiles::ReadAll(file).startsWith(QByteArray::fromHex("30800201033080")), qPrintable(file));
        const QStringList expected = ContentsOpensslReads(file, kNssPassword, legacy);
        // These two checks keep the comparison honest: when openssl cannot read the fixture the
        // expected list is empty, and it would match a store into which nothing was imported.
        QCOMPARE(expected.size(), 3);
        QCOMPARE(expected.filter(QStringLiteral("+chave")).size(), 1);

        QCOMPARE_SERVICE_ERROR([&] { storetest::OpenStore(QStringLiteral("My"))->Load(file, kNssPassword, kExportable); },
                               kNoServiceError);
        QCOMPARE(Contents(QStringLiteral("My")), expected);
    }

    void certificatesAndBundlesImport_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("count");  // 1: the signer; 3: signer, intermediate, root
        QTest::newRow(".cer DER") << "der" << 1;
        QTest::newRow(".cer PEM") << "pem" << 1;
        QTest::newRow("PEM with text before it") << "pem-text" << 1;
        QTest::newRow("PEM after text that starts like DER") << "pem-zero" << 1;
        QTest::newRow("several PEM certificates") << "pem-bundle" << 3;
        QTest::newRow(".p7b DER from crl2pkcs7") << "p7-der" << 3;
        QTest::newRow(".p7b PEM from crl2pkcs7") << "p7-pem" << 3;
        QTest::newRow(".p7b plain Base64") << "p7-base64" << 3;
        QTest::newRow("PFX in plain Base64") << "pfx-base64" << 3;
    }

    void certificatesAndBundlesImport() {
        QFETCH(QString, kind);
        QFETCH(int, count);
        const Chain& chain = Chain::Shared();
        // A kind that has no branch below leaves this empty, and the check after the branches then
        // fails instead of importing an empty file.
        QByteArray bytes;
        if (kind == QLatin1String("der")) {
            bytes = chain.signer.certificateDer;
        } else if (kind == QLatin1String("pem")) {
            bytes = chain.signer.certificatePem().toLatin1();
        } else if (kind == QLatin1String("pem-text")) {
            bytes = "Certificado de Ana\r\nemitido em teste\r\n" + chain.signer.certificatePem().toLatin1();
        } else if (kind == QLatin1String("pem-zero")) {
            // The character "0" is 0x30, the tag of a DER SEQUENCE, and 82 01 00 reads as a length
            // of 256, so the first bytes alone suggest DER. The size 4 is given because the last
            // byte is zero, and the text that follows is a separate literal because its leading
            // "0" would otherwise be read as part of the \x00 escape.
            bytes = QByteArray("0\x82\x01\x00", 4) + "0 certificados revogados\n" +
                    chain.signer.certificatePem().toLatin1();
        } else if (kind == QLatin1String("pem-bundle")) {
            bytes = (chain.signer.certificatePem() + chain.intermediate.certificatePem() +
                     chain.root.certificatePem())
                        .toLatin1();
        } else if (kind == QLatin1String("p7-der")) {
            bytes = PeerPkcs7(QStringLiteral("DER"));
        } else if (kind == QLatin1String("p7-pem")) {
            bytes = PeerPkcs7(QStringLiteral("PEM"));
        } else if (kind == QLatin1String("p7-base64")) {
            // Base64 still broken into lines, as the PEM had it; the PFX kind below is one
            // unbroken line instead, so the two rows cover both layouts.
            bytes = PemBody(PeerPkcs7(QStringLiteral("PEM")));
        } else if (kind == QLatin1String("pfx-base64")) {
            bytes = PeerPfx({}, QStringLiteral("x")).toBase64();
        }
        QVERIFY(!bytes.isEmpty());
        // The name has no extension, so it gives no hint of the format: Load has to tell the kinds
        // apart by their contents.
        const QString file = Path(QStringLiteral("importado"));
        testfiles::WriteAll(file, bytes);

        // The password is passed for each kind, although only the PFX was made with one; for the
        // others it must make no difference.
        storetest::OpenStore(QStringLiteral("AddressBook"))->Load(file, QStringLiteral("x"), kExportable);

        const QStringList expected = chain.Thumbprints().mid(0, count);
        QStringList got = Contents(QStringLiteral("AddressBook"));
        // Only the certificates are compared here. The PFX also carries the signer's key, which
        // the other kinds lack, and its mark would make that one row differ.
        got.replaceInStrings(QStringLiteral("+chave"), QString());
        QCOMPARE(got, expected);
    }

    // Each bad file fails with the message that says what is wrong with it,
    // and nothing of it reaches the store: what was there stays, in order.
    void badFilesFailClearlyAndChangeNothing_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");  // %1: the file's path
        const Chain& chain = Chain::Shared();
        const QByteArray pfx = PeerPfx({}, QStringLiteral("segredo"));
        const QByteArray p7 = PeerPkcs7(QStringLiteral("DER"));
        const QByteArray cer = chain.signer.certificateDer;
        const QByteArray serialized = SerializedOfChain();
        const QString wrongPassword = QStringLiteral("A senha está incorreta.");

        QTest::newRow("PFX, wrong password: the MAC does not verify and the key does not decrypt")
            << pfx << "errada" << wrongPassword;
        QTest::newRow("PFX without MAC, wrong password: its parts do not decrypt")
            << PeerPfx({"-nomac"}, QStringLiteral("segredo")) << "errada" << wrongPassword;
        QTest::newRow("PFX with a password, none given")
            << pfx << "" << "O arquivo PFX \"%1\" é protegido por senha: digite a senha dele.";
        // The MAC data is the last field of a PFX and ends in its iteration count, so flipping the
        // last bit turns a count of 2048 (08 00) into 2049 (08 01). The file still parses and the
        // key still decrypts with the password, which is what separates damage from a wrong
        // password.
        QTest::newRow("PFX whose MAC fails under the right password (its MAC data changed)")
            << Flipped(pfx, pfx.size() - 1) << "segredo"
            << "O arquivo PFX \"%1\" está danificado: a verificação de integridade falhou.";
        QTest::newRow("PFX truncated") << pfx.left(pfx.size() / 2) << "segredo"
                                       << "O arquivo PFX \"%1\" está danificado ou incompleto.";
        // Each would hold the import for minutes if it were derived; all are
        // refused before, under the right password.
        using craftedpfx::Costly;
        // 2147483647 is the largest value a signed 32-bit int holds, over two hundred times the
        // 10000000 accepted. The %1 stays in the text until the test puts the file's path there.
        const QString costly = QStringLiteral(
            "O arquivo PFX \"%1\" pede 2147483647 iterações para derivar uma chave da senha, mais do que as 10000000 "
            "aceitas; nada foi importado.");
        const auto crafted = [&chain](Costly kind) { return craftedpfx::CraftedPfx(chain.signer, kind, "segredo"); };
        QTest::newRow("PFX whose MAC asks 2³¹−1 rounds") << crafted(Costly::Mac) << "segredo" << costly;
        // A count this large fits no 64-bit integer, so the expected message speaks of "bilhões"
        // where the others quote the number.
        QTest::newRow("PFX whose MAC asks a count beyond 64 bits")
            << crafted(Costly::MacBeyond64Bits) << "segredo"
            << "O arquivo PFX \"%1\" pede bilhões de iterações para derivar uma chave da senha, mais do que as "
               "10000000 aceitas; nada foi importado.";
        QTest::newRow("PFX whose encrypted part asks 2³¹−1 PBKDF2 rounds")
            << crafted(Costly::CertificatePart) << "segredo" << costly;
        QTest::newRow("PFX whose key, in a part not encrypted, asks 2³¹−1 PBKDF2 rounds")
            << crafted(Costly::KeyInPlainPart) << "segredo" << costly;
        // This count cannot be seen until the enclosing part has been decrypted, so counts have to
        // be checked again on what comes out of it, not just once when the file is opened.
        QTest::newRow("PFX whose key, inside the encrypted part, asks 2³¹−1 PBKDF2 rounds")
            << crafted(Costly::KeyInEncryptedPart) << "segredo" << costly;
        QTest::newRow("PFX whose key asks 2³¹−1 rounds of the PKCS #12 PBE (3DES)")
            << crafted(Costly::LegacyKey) << "segredo" << costly;
        // scrypt has no iteration count; its work is the product N × r × p. Here that is 2²⁹ =
        // 536870912, 64 times the accepted 2²³ = 8388608.
        QTest::newRow("PFX whose key asks a scrypt of work 2²⁹")
            << crafted(Costly::ScryptKey) << "segredo"
            << "O arquivo PFX \"%1\" pede uma derivação scrypt de custo 536870912 (N × r × p) para a chave da senha, "
               "mais do que os 8388608 aceitos; nada foi importado.";
        // Each key within the bound of one derivation, all of them far past
        // what one file may ask; inside the encrypted part they show only
        // once it is open, and are refused before the first of them.
        const QString manyKeys = QStringLiteral("O arquivo PFX \"%1\" pede mais de 20000000 iterações ao todo para "
                                                "derivar as chaves da senha; nada foi importado.");
        // Twenty keys at 10000000 rounds each make 200000000, ten times the 20000000 allowed for a
        // whole file, though no single key breaks the limit for one derivation. Only a running
        // total can refuse this.
        QTest::newRow("PFX of twenty more keys at the bound, in a part not encrypted")
            << crafted(Costly::ManyKeysInPlainPart) << "segredo" << manyKeys;
        QTest::newRow("PFX of twenty more keys at the bound, inside the encrypted part")
            << crafted(Costly::ManyKeysInEncryptedPart) << "segredo" << manyKeys;
        const QByteArray nss = testfiles::ReadAll(kNssPfx);
        QTest::newRow("PFX from NSS (BER), wrong password") << nss << "errada" << wrongPassword;
        QTest::newRow("PFX from NSS (BER), no password given")
            << nss << "" << "O arquivo PFX \"%1\" é protegido por senha: digite a senha dele.";
        QTest::newRow("PFX from NSS (BER) truncated")
            << nss.left(nss.size() / 2) << kNssPassword << "O arquivo PFX \"%1\" está danificado ou incompleto.";
        // The start is intact, so the file is still recognised as a certificate, but its outer
        // length promises ten bytes more than there are.
        QTest::newRow("DER certificate truncated")
            << cer.left(cer.size() - 10) << "" << "O certificado do arquivo \"%1\" está danificado ou incompleto.";
        // Two SEQUENCE headers of four bytes each (30 82 and a two-byte length) come first, so
        // offset 8 is the version's tag, which goes from A0 to A1. This holds while both lengths
        // need two bytes, that is, from 256 to 65535.
        QTest::newRow("DER certificate, version tag bit-flipped")
            << Flipped(cer, 8) << "" << "O certificado do arquivo \"%1\" está danificado ou incompleto.";
        QTest::newRow("PKCS #7 truncated") << p7.left(p7.size() - 1) << ""
                                           << "O pacote PKCS #7 do arquivo \"%1\" está danificado ou incompleto.";
        // The outer header takes 4 bytes and the content type's object identifier 11 (06 09 and
        // nine more), so offset 15 is the tag of the content, changed from A0 to A1. The type
        // before it stays readable, hence the PKCS #7 message.
        QTest::newRow("PKCS #7, content tag bit-flipped")
            << Flipped(p7, 15) << "" << "O pacote PKCS #7 do arquivo \"%1\" está danificado ou incompleto.";
        const QByteArray pem = chain.signer.certificatePem().toLatin1();
        QTest::newRow("PEM cut before its end line")
            << pem.left(pem.size() / 2) << "" << "O arquivo PEM \"%1\" está danificado ou incompleto.";
        QTest::newRow("PEM holding no certificate")
            << chain.signer.privateKeyPem().toLatin1() << "" << "O arquivo PEM \"%1\" não traz nenhum certificado.";
        QTest::newRow("unknown format: plain text")
            << QByteArray("Contrato de locação\n") << ""
            << "O arquivo \"%1\" não é um certificado, um pacote PKCS #7, um arquivo PFX nem um repositório "
               "serializado.";
        QTest::newRow("empty file") << QByteArray() << "" << "O arquivo \"%1\" está vazio.";

        QByteArray badHeader = serialized;
        // Only the second half of the 8-byte header changes. The first word stays as written, so
        // the file is still taken for a serialized store and is refused for its header, not as an
        // unknown format.
        SetWord(badHeader, 4, 0x58524543);  // "CERX"
        QTest::newRow("serialized store, bad header")
            << badHeader << ""
            << "O repositório serializado \"%1\" está danificado: o cabeçalho não é o de um repositório "
               "serializado.";
        QByteArray pastEnd = serialized;
        // After the 8-byte header an element has three words: its id, its encoding and its length,
        // so the length is at 16 and the data at 20. In 32 bits 20 + 0xFFFFFFF0 wraps round to 4,
        // which a bounds check done by such a sum would accept.
        SetWord(pastEnd, 8 + 8, 0xFFFFFFF0);  // the first certificate's length
        QTest::newRow("serialized store, element length past the end")
            << pastEnd << "" << "O repositório serializado \"%1\" está danificado: o elemento 32 passa do fim do arquivo.";
        // The end marker is an element of 12 bytes with no data, so this cuts exactly the marker
        // and leaves both certificates whole.
        QTest::newRow("serialized store without end marker")
            << serialized.left(serialized.size() - 12) << ""
            << "O repositório serializado \"%1\" está danificado: termina sem o marcador de fim.";
        QTest::newRow("serialized store, bytes after the end marker")
            << serialized + QByteArray(4, '\0') << ""
            << "O repositório serializado \"%1\" está danificado: há dados depois do marcador de fim.";
        // The first certificate is sound: a file goes in whole or not at all.
        QByteArray secondDamaged = serialized;
        // Counts up to the second certificate's element: 8 for the file header, 12 + cer.size()
        // for the first certificate, then 12 + 20 for the property that precedes the second. A
        // change in SerializedOfChain() has to be followed here.
        const qsizetype second = 8 + 12 + cer.size() + 12 + 20;
        // Confirms that the offset lands on an element id, 32 being that of a certificate. If the
        // layout moved, the flip below would damage some other byte and the row would test
        // something else.
        QCOMPARE(Word(secondDamaged, second), quint32{32});
        // Past the element's 12-byte header, offset 8 of the certificate is its version tag, the
        // same byte as in the damaged DER certificate above.
        secondDamaged[second + 12 + 8] = static_cast<char>(secondDamaged[second + 12 + 8] ^ 0x01);
        QTest::newRow("serialized store, its second certificate damaged")
            << secondDamaged << "" << "O certificado 2 do repositório serializado \"%1\" está danificado.";
    }

    void badFilesFailClearlyAndChangeNothing() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, password);
        QFETCH(QString, message);
        // With a certificate already there, the comparison at the end can notice one lost or
        // moved, not just one added. An empty store could show only additions.
        AddToStore(QStringLiteral("My"), testpki::MakeRoot(QStringLiteral("Já estava")).certificateDer);
        const QStringList before = Contents(QStringLiteral("My"));
        const QString file = Path(QStringLiteral("ruim.bin"));
        testfiles::WriteAll(file, bytes);

        const auto store = storetest::OpenStore(QStringLiteral("My"));
        // The wrong-password message does not name the file. Calling arg() on a text without a
        // place marker would print a Qt warning, so it is used only where %1 occurs.
        QCOMPARE_SERVICE_ERROR([&] { store->Load(file, password, kExportable); },
                               message.contains(QLatin1String("%1")) ? message.arg(file) : message);
        QCOMPARE(Contents(QStringLiteral("My")), before);
    }

    void missingFileIsNamed() {
        const QString file = Path(QStringLiteral("não-existe.cer"));
        // Nothing to read: the message must name the file the user chose.
        QCOMPARE_SERVICE_ERROR([&] { storetest::OpenStore(QStringLiteral("CA"))->Load(file, {}, kExportable); },
                               QStringLiteral("Não foi possível abrir o arquivo \"%1\".").arg(file));
    }

    void readOnlyStoreRefusesLoad() {
        const QString file = Path(QStringLiteral("ana.cer"));
        // The file is a sound certificate, so the refusal can come only from the way the store was
        // opened.
        testfiles::WriteAll(file, Chain::Shared().signer.certificateDer);
        // Opened for reading only: adding to it is not what the caller asked for.
        const auto store = storetest::OpenStore(QStringLiteral("CA"), StoreOpenMode::ReadOnly);
        QCOMPARE_SERVICE_ERROR([&] { store->Load(file, {}, kExportable); },
                               QStringLiteral("O repositório \"CA\" foi aberto só para leitura."));
        QVERIFY(Contents(QStringLiteral("CA")).isEmpty());
    }

    void rootAsksOnceNamingEachNewCertificate() {
        const Chain& chain = Chain::Shared();
        // Puts the root in place first, so the file brings one certificate already trusted and two
        // new ones. Any question this step raised is dropped on the next line.
        AddToStore(QStringLiteral("Root"), chain.root.certificateDer);
        questions_.clear();
        const testpki::Issued other = testpki::MakeRoot(QStringLiteral("Outra Raiz"));
        const QString file = Path(QStringLiteral("raizes.pem"));
        testfiles::WriteAll(file, (chain.root.certificatePem() + other.certificatePem() +
                                   chain.intermediate.certificatePem())
                                      .toLatin1());

        storetest::OpenStore(QStringLiteral("Root"))->Load(file, {}, kExportable);

        // The root already trusted is not asked about again.
        QCOMPARE(questions_.size(), 1);
        QCOMPARE(questions_[0],
                 QStringLiteral("Confiar nos 2 certificados abaixo como autoridades de certificação raiz e "
                                "adicioná-los ao repositório \"Root\"?\n\n"
                                "Requerente: CN=Outra Raiz, O=Chancela Teste, C=BR\nImpressão digital (SHA-1): %1\n\n"
                                "Requerente: CN=Intermediária de Teste, O=Chancela Teste, C=BR\nImpressão digital (SHA-1): %2")
                     .arg(Thumbprint(other.certificateDer), Thumbprint(chain.intermediate.certificateDer)));
        // The root is not duplicated and keeps its place; the new certificates follow in file
        // order. The intermediate is asked about and added like the others, although it is not
        // self-signed.
        QCOMPARE(Contents(QStringLiteral("Root")),
                 (QStringList{Thumbprint(chain.root.certificateDer), Thumbprint(other.certificateDer),
                              Thumbprint(chain.intermediate.certificateDer)}));
    }

    void refusedRootChangesChangeNothing() {
        const Chain& chain = Chain::Shared();
        const QString file = Path(QStringLiteral("raiz.cer"));
        testfiles::WriteAll(file, chain.root.certificateDer);
        answer_ = false;
        // A refusal is not an error: Load returns normally, and the empty store is the only sign
        // that nothing was added.
        storetest::OpenStore(QStringLiteral("Root"))->Load(file, {}, kExportable);
        QCOMPARE(questions_.size(), 1);
        QVERIFY(Contents(QStringLiteral("Root")).isEmpty());

        // The certificate goes in even though answer_ is still false, so this set-up step does not
        // depend on the user's consent. The Remove below does.
        AddToStore(QStringLiteral("Root"), chain.root.certificateDer);
        questions_.clear();
        const auto store = storetest::OpenStore(QStringLiteral("Root"));
        store->Remove(As<ICertificate2>(store->Certificates()->Item(1)));
        QCOMPARE(questions_,
                 QStringList{QStringLiteral("Remover do repositório \"Root\" o certificado abaixo, que deixará de ser "
                                            "uma raiz confiável?\n\nRequerente: CN=Raiz de Teste, O=Chancela Teste, C=BR\n"
                                            "Impressão digital (SHA-1): %1")
                                 .arg(Thumbprint(chain.root.certificateDer))});
        QCOMPARE(Contents(QStringLiteral("Root")), QStringList{Thumbprint(chain.root.certificateDer)});

        // The same call now succeeds, which shows that the answer alone kept the certificate
        // there. Item() counts from 1.
        answer_ = true;
        store->Remove(As<ICertificate2>(store->Certificates()->Item(1)));
        QVERIFY(Contents(QStringLiteral("Root")).isEmpty());
    }

    void otherStoresAskNothing() {
        const QString file = Path(QStringLiteral("raiz.cer"));
        testfiles::WriteAll(file, Chain::Shared().root.certificateDer);
        const auto store = storetest::OpenStore(QStringLiteral("CA"));
        store->Load(file, {}, kExportable);
        store->Remove(As<ICertificate2>(store->Certificates()->Item(1)));
        QVERIFY(questions_.isEmpty());
    }

    void removedCertificateGetsItsKeyBackFromItsCer() {
        const Chain& chain = Chain::Shared();
        AddToStore(QStringLiteral("My"), chain.signer.certificateDer, chain.signer.privateKeyDer);
        AddToStore(QStringLiteral("My"), chain.root.certificateDer);
        const auto store = storetest::OpenStore(QStringLiteral("My"));
        const auto signer = As<ICertificate2>(store->Certificates()->Item(1));
        QVERIFY(signer->HasPrivateKey());
        const QString cer = Path(QStringLiteral("ana.cer"));
        // Saved as a certificate, the file carries no private key, so a key found after the import
        // below cannot have come from it.
        signer->Save(cer, {}, SaveAs::Certificate, IncludeOption::WholeChain);

        store->Remove(signer);
        QCOMPARE(Contents(QStringLiteral("My")), QStringList{Thumbprint(chain.root.certificateDer)});
        // Removing what is no longer there says so.
        QCOMPARE_SERVICE_ERROR([&] { store->Remove(signer); },
                               QStringLiteral("O certificado \"Ana Signatária\" não está no repositório \"My\"."));

        // The key must have outlived the removal and be matched again by its certificate. The
        // signer now comes after the root: importing appends and does not restore the old
        // position.
        store->Load(cer, {}, kExportable);
        QCOMPARE(Contents(QStringLiteral("My")),
                 (QStringList{Thumbprint(chain.root.certificateDer),
                              Thumbprint(chain.signer.certificateDer) + QStringLiteral("+chave")}));
        QVERIFY(StoredKeyIsTheSigners(chain));
    }

    void keyStorageFlagDecidesWhetherTheKeyMayLeave_data() {
        QTest::addColumn<int>("flag");
        QTest::addColumn<QString>("message");
        // The column is declared as int and Qt Test checks the type of what is streamed into it,
        // so the enumerator has to be converted explicitly.
        QTest::newRow("exportable") << int{KeyStorage::Exportable} << kNoServiceError;
        QTest::newRow("not exportable") << int{KeyStorage::Default}
                                        << "A chave privada deste certificado não pode ser exportada.";
    }

    void keyStorageFlagDecidesWhetherTheKeyMayLeave() {
        QFETCH(int, flag);
        QFETCH(QString, message);
        const QString file = Path(QStringLiteral("ana.pfx"));
        testfiles::WriteAll(file, PeerPfx({}, QStringLiteral("segredo")));
        storetest::OpenStore(QStringLiteral("My"))->Load(file, QStringLiteral("segredo"), flag);
        const auto signer = storetest::ItemOf(QStringLiteral("My"), 1);
        const QString out = Path(QStringLiteral("de-volta.pfx"));
        // Both rows write to the same path in the shared folder. Without this the file saved by
        // the exportable row would still exist when the other row checks that none was made.
        QFile::remove(out);
        QCOMPARE_SERVICE_ERROR([&] { signer->Save(out, QStringLiteral("nova"), SaveAs::Pfx, IncludeOption::WholeChain); },
                               message);
        // A refused export must leave no file behind, not even an empty or partial one.
        QCOMPARE(QFile::exists(out), message == kNoServiceError);
    }
};

// Runs under QCoreApplication, so the tests need no display; the confirmations go to the hook and
// no window is opened.
QTEST_GUILESS_MAIN(StoreImportTest)
#include "tst_store_import.moc"
