// ICertificate2::Save and IStore3::Export read back by the openssl tool:
// PFX files with key and chain, private to the user and written whole;
// certificate files; PKCS #7 bundles and the serialized store, in Base64
// and binary, and a serialized store that imports back in the same order.

#include "StoreFiles.h"

#include "CertService.h"
#include "ServiceEnvironment.h"
#include "ServiceErrors.h"
#include "StoreAdmin.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <sys/stat.h>

using namespace certservice;
using storefiles::Chain;
using storefiles::Contents;
using storefiles::Openssl;
using storefiles::Thumbprint;

namespace {

int ModeOf(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return -1;
    }
    return static_cast<int>(status.st_mode & 07777);
}

// The subjects openssl prints for each certificate of a bundle, in order.
QStringList PrintedSubjects(const QByteArray& printed) {
    QStringList subjects;
    const QRegularExpression subject(QStringLiteral("^subject=(.*)$"), QRegularExpression::MultilineOption);
    for (auto match = subject.globalMatch(QString::fromUtf8(printed)); match.hasNext();) {
        subjects << match.next().captured(1).trimmed();
    }
    return subjects;
}

void FillChainStores() {
    const Chain& chain = Chain::Shared();
    AddToStore(QStringLiteral("Root"), chain.root.certificateDer);
    AddToStore(QStringLiteral("CA"), chain.intermediate.certificateDer);
    AddToStore(QStringLiteral("My"), chain.signer.certificateDer, chain.signer.privateKeyDer);
}

const QString kSigner = QStringLiteral("C = BR, O = Chancela Teste, CN = Ana Signat\\C3\\A1ria");

}  // namespace

class StoreExportTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir folder_{storetest::ScratchFolder() + QStringLiteral("/files-XXXXXX")};

    QString Path(const QString& name) const { return folder_.filePath(name); }

private slots:
    void initTestCase() {
        QVERIFY(folder_.isValid());
        InitialiseOpenSsl();
        SetConfirmHook([](const QString&) { return true; });
    }

    void init() { storetest::UseFreshStores(); }

    void pfxOpensWithOpensslWithKeyAndChain_data() {
        QTest::addColumn<int>("includeOption");
        QTest::addColumn<int>("certificates");
        QTest::addColumn<QString>("password");
        QTest::newRow("whole chain") << int{IncludeOption::WholeChain} << 3 << "s3nh@ é";
        QTest::newRow("chain except the root") << int{IncludeOption::ChainExceptRoot} << 2 << "s3nh@ é";
        QTest::newRow("end certificate only") << int{IncludeOption::EndCertificateOnly} << 1 << "s3nh@ é";
        QTest::newRow("empty password") << int{IncludeOption::WholeChain} << 3 << "";
    }

    void pfxOpensWithOpensslWithKeyAndChain() {
        QFETCH(int, includeOption);
        QFETCH(int, certificates);
        QFETCH(QString, password);
        FillChainStores();
        const QString file = Path(QStringLiteral("ana.pfx"));
        QFile::remove(file);
        storetest::ItemOf(QStringLiteral("My"), 1)->Save(file, password, SaveAs::Pfx, includeOption);

        const auto info = Openssl({QStringLiteral("pkcs12"), QStringLiteral("-in"), file, QStringLiteral("-info"),
                                   QStringLiteral("-nodes"), QStringLiteral("-passin"), QStringLiteral("pass:") + password});
        QVERIFY2(info.exitCode == 0, info.err.constData());
        // OpenSSL 3's defaults, as the file must be readable anywhere.
        QVERIFY2(info.err.contains("MAC: sha256"), info.err.constData());
        QVERIFY2(info.err.contains("PBES2, PBKDF2, AES-256-CBC"), info.err.constData());
        QCOMPARE(info.out.count("-----BEGIN CERTIFICATE-----"), certificates);
        QCOMPARE(info.out.count("-----BEGIN PRIVATE KEY-----"), 1);
        QCOMPARE(PrintedSubjects(info.out).first(), kSigner);

        // The key in the file is the signer's: openssl's PEM of it equals ours.
        const auto key = Openssl({QStringLiteral("pkcs12"), QStringLiteral("-in"), file, QStringLiteral("-nocerts"),
                                  QStringLiteral("-nodes"), QStringLiteral("-passin"), QStringLiteral("pass:") + password});
        QVERIFY(key.out.contains(Chain::Shared().signer.privateKeyPem().toLatin1()));
    }

    void pfxImportsBackOnAnotherMachine() {
        FillChainStores();
        const QString file = Path(QStringLiteral("mudanca.pfx"));
        storetest::ItemOf(QStringLiteral("My"), 1)->Save(file, QStringLiteral("viagem"), SaveAs::Pfx,
                                                        IncludeOption::WholeChain);
        storetest::UseFreshStores();
        storetest::OpenStore(QStringLiteral("My"))->Load(file, QStringLiteral("viagem"), KeyStorage::Exportable);
        const QStringList expected = Chain::Shared().Thumbprints();
        QCOMPARE(Contents(QStringLiteral("My")),
                 (QStringList{expected[0] + QStringLiteral("+chave"), expected[1], expected[2]}));
    }

    void filesWithAKeyAreTheUsersAlone() {
        FillChainStores();
        const QString file = Path(QStringLiteral("exposto.pfx"));
        testfiles::WriteAll(file, "conteúdo antigo");
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        const auto signer = storetest::ItemOf(QStringLiteral("My"), 1);
        signer->Save(file, QStringLiteral("x"), SaveAs::Pfx, IncludeOption::WholeChain);
        // Replaced whole, and no longer readable by others even though the
        // old file was.
        QCOMPARE(ModeOf(file), 0600);
        QVERIFY(testfiles::ReadAll(file).startsWith("\x30\x82"));
        const QString fresh = Path(QStringLiteral("novo.pfx"));
        QFile::remove(fresh);
        signer->Save(fresh, QStringLiteral("x"), SaveAs::Pfx, IncludeOption::WholeChain);
        QCOMPARE(ModeOf(fresh), 0600);
    }

    void failedSaveLeavesTheOldFile() {
        FillChainStores();
        const QString file = Path(QStringLiteral("raiz.pfx"));
        testfiles::WriteAll(file, "o que havia");
        // The root has no key here: nothing to put in a PFX, and the old
        // contents must survive the refusal.
        QCOMPARE_SERVICE_ERROR(
            [&] { storetest::ItemOf(QStringLiteral("Root"), 1)->Save(file, {}, SaveAs::Pfx, IncludeOption::WholeChain); },
            QStringLiteral("O certificado \"Raiz de Teste\" não tem chave privada; salve-o como certificado."));
        QCOMPARE(testfiles::ReadAll(file), QByteArray("o que havia"));
        const QString missingFolder = Path(QStringLiteral("não-há/ana.cer"));
        QCOMPARE_SERVICE_ERROR(
            [&] { storetest::ItemOf(QStringLiteral("My"), 1)->Save(missingFolder, {}, SaveAs::Certificate, 1); },
            QStringLiteral("Não foi possível gravar o arquivo \"%1\": o arquivo ou a pasta não existe.").arg(missingFolder));
    }

    void certificateFileIsTheDer() {
        FillChainStores();
        const QString file = Path(QStringLiteral("ana.cer"));
        storetest::ItemOf(QStringLiteral("My"), 1)->Save(file, QStringLiteral("ignorada"), SaveAs::Certificate,
                                                        IncludeOption::WholeChain);
        QCOMPARE(testfiles::ReadAll(file), Chain::Shared().signer.certificateDer);
        const auto printed = Openssl({QStringLiteral("x509"), QStringLiteral("-inform"), QStringLiteral("DER"),
                                      QStringLiteral("-in"), file, QStringLiteral("-noout"), QStringLiteral("-subject")});
        QCOMPARE(printed.out.trimmed(), QByteArray("subject=") + kSigner.toUtf8());
    }

    void pkcs7ExportParsesWithOpenssl_data() {
        QTest::addColumn<int>("encoding");
        QTest::newRow("binary") << int{Encoding::Binary};
        QTest::newRow("Base64") << int{Encoding::Base64};
    }

    void pkcs7ExportParsesWithOpenssl() {
        QFETCH(int, encoding);
        const Chain& chain = Chain::Shared();
        for (const testpki::Issued* issued : {&chain.signer, &chain.root, &chain.intermediate}) {
            AddToStore(QStringLiteral("CA"), issued->certificateDer);
        }
        QByteArray exported = storetest::OpenStore(QStringLiteral("CA"))->Export(StoreExportFormat::Pkcs7, encoding);
        if (encoding == Encoding::Base64) {
            // 64-character lines, each ended by CR LF.
            QVERIFY(exported.endsWith("\r\n"));
            const QList<QByteArray> lines = exported.chopped(2).split('\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                QVERIFY(lines[i].endsWith('\r') || i == lines.size() - 1);
                QVERIFY(lines[i].size() <= 65);
                QVERIFY(i == lines.size() - 1 || lines[i].size() == 65);
            }
            exported = QByteArray::fromBase64(exported);
        }
        const QString file = Path(QStringLiteral("ca.p7b"));
        testfiles::WriteAll(file, exported);
        const auto printed = Openssl({QStringLiteral("pkcs7"), QStringLiteral("-inform"), QStringLiteral("DER"),
                                      QStringLiteral("-in"), file, QStringLiteral("-print_certs"), QStringLiteral("-noout")});
        QVERIFY2(printed.exitCode == 0, printed.err.constData());
        QCOMPARE(PrintedSubjects(printed.out),
                 (QStringList{kSigner, QStringLiteral("C = BR, O = Chancela Teste, CN = Raiz de Teste"),
                              QStringLiteral("C = BR, O = Chancela Teste, CN = Intermedi\\C3\\A1ria de Teste")}));
    }

    void serializedStoreImportsBackInOrder_data() {
        QTest::addColumn<int>("encoding");
        QTest::newRow("binary") << int{Encoding::Binary};
        QTest::newRow("Base64") << int{Encoding::Base64};
    }

    void serializedStoreImportsBackInOrder() {
        QFETCH(int, encoding);
        const Chain& chain = Chain::Shared();
        AddToStore(QStringLiteral("AddressBook"), chain.root.certificateDer);
        AddToStore(QStringLiteral("AddressBook"), chain.signer.certificateDer, chain.signer.privateKeyDer);
        AddToStore(QStringLiteral("AddressBook"), chain.intermediate.certificateDer);
        const QStringList before = Contents(QStringLiteral("AddressBook"));
        const QString file = Path(QStringLiteral("repositorio.sst"));
        testfiles::WriteAll(file,
                            storetest::OpenStore(QStringLiteral("AddressBook"))
                                ->Export(StoreExportFormat::SerializedStore, encoding));

        // Into a fresh set of stores, as on another machine (without the key).
        storetest::UseFreshStores();
        storetest::OpenStore(QStringLiteral("AddressBook"))->Load(file, {}, KeyStorage::Exportable);
        QStringList expected = before;
        expected.replaceInStrings(QStringLiteral("+chave"), QString());
        QCOMPARE(Contents(QStringLiteral("AddressBook")), expected);
    }

    void serializedStoreLayout() {
        const QByteArray der = Chain::Shared().root.certificateDer;
        AddToStore(QStringLiteral("CA"), der);
        const QByteArray bytes =
            storetest::OpenStore(QStringLiteral("CA"))->Export(StoreExportFormat::SerializedStore, Encoding::Binary);
        const auto word = [&](qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
        QCOMPARE(word(0), quint32{0});
        QCOMPARE(bytes.mid(4, 4), QByteArray("CERT"));
        // Property elements, then the certificate element, then the end.
        qsizetype at = 8;
        QList<quint32> ids;
        while (word(at) != 32) {
            ids << word(at);
            QCOMPARE(word(at + 4), quint32{1});
            at += 12 + word(at + 8);
        }
        QCOMPARE(ids, (QList<quint32>{PropId::Sha1Hash, PropId::Md5Hash, PropId::KeyIdentifier,
                                       PropId::SubjectPublicKeyMd5Hash}));
        QCOMPARE(word(at + 4), quint32{1});
        QCOMPARE(word(at + 8), static_cast<quint32>(der.size()));
        QCOMPARE(bytes.mid(at + 12, der.size()), der);
        QCOMPARE(bytes.mid(at + 12 + der.size()), QByteArray(12, '\0'));
        QCOMPARE(bytes.mid(8 + 12, 20), QCryptographicHash::hash(der, QCryptographicHash::Sha1));
    }

    void emptyStoreExports() {
        const auto store = storetest::OpenStore(QStringLiteral("CA"));
        QCOMPARE(store->Export(StoreExportFormat::SerializedStore, Encoding::Binary),
                 QByteArray("\0\0\0\0CERT", 8) + QByteArray(12, '\0'));
        const QString file = Path(QStringLiteral("vazio.p7b"));
        testfiles::WriteAll(file, store->Export(StoreExportFormat::Pkcs7, Encoding::Binary));
        const auto printed = Openssl({QStringLiteral("pkcs7"), QStringLiteral("-inform"), QStringLiteral("DER"),
                                      QStringLiteral("-in"), file, QStringLiteral("-print_certs"), QStringLiteral("-noout")});
        QCOMPARE(printed.exitCode, 0);
        QVERIFY(PrintedSubjects(printed.out).isEmpty());
    }

    void unknownValuesAreRefused() {
        FillChainStores();
        const auto store = storetest::OpenStore(QStringLiteral("My"));
        // Values the caller did not mean: no file of a guessed kind is written.
        QCOMPARE_SERVICE_ERROR([&] { store->Export(2, Encoding::Binary); },
                               QStringLiteral("O formato de exportação 2 não é aceito."));
        QCOMPARE_SERVICE_ERROR([&] { store->Export(StoreExportFormat::Pkcs7, 2); },
                               QStringLiteral("A codificação 2 não é aceita."));
        const QString file = Path(QStringLiteral("x"));
        QCOMPARE_SERVICE_ERROR([&] { storetest::ItemOf(QStringLiteral("My"), 1)->Save(file, {}, 2, 1); },
                               QStringLiteral("O formato de gravação 2 não é aceito."));
        QCOMPARE_SERVICE_ERROR([&] { storetest::ItemOf(QStringLiteral("My"), 1)->Save(file, {}, SaveAs::Pfx, 7); },
                               QStringLiteral("A opção de inclusão 7 da cadeia não é aceita."));
        QVERIFY(!QFile::exists(file));
    }
};

QTEST_GUILESS_MAIN(StoreExportTest)
#include "tst_store_export.moc"
