// The demo seeder run as make demo runs it, into private stores: the sample
// is Brazilian (names, addresses, an e-CPF and an e-CNPJ whose ICP-Brasil
// fields the report shows), and what the demo offers to try holds there.

#include "CertificateReport.h"
#include "DocumentSignatures.h"
#include "Envelopes.h"
#include "SignerPreparation.h"

#include "CertService.h"
#include "ServiceEnvironment.h"
#include "TestStores.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

using namespace certservice;
using commands::SignerRefusal;

// The refusal column and QFETCH in ownCertificatesSignAsDescribed carry this enum through
// QVariant, which needs it known to the meta-type system. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(SignerRefusal)

namespace {

// The stores that everyNameIsBrazilian walks, in the same order as the lines the seeder prints. A
// store left out here would escape the country and email checks without any test failing.
const QString kStores[] = {QStringLiteral("My"), QStringLiteral("AddressBook"), QStringLiteral("CA"),
                           QStringLiteral("Root")};

// What one run of the seeder gave back. The code stays at -1 when the run has no normal exit, so a
// comparison with 0 fails in that case too.
struct Seeding {
    int code = -1;
    QString out;
    QString err;
};

}  // namespace

class DemoSeedTest : public QObject {
    Q_OBJECT

private:
    // Parents of the service's data and configuration folders, set once by initTestCase. Seed
    // hands them to the child process, so both must be set before its first call.
    QString dataHome_;
    QString configHome_;

    // Runs the seeder as a process of its own and waits for it. It inherits this process's
    // environment except for the two XDG variables, which point it at the fresh stores that the
    // tests then read directly.
    Seeding Seed() const {
        QProcess seeder;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome_);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome_);
        seeder.setProcessEnvironment(environment);
        // The path comes from the build as a string literal macro; QStringLiteral accepts nothing
        // else. The seeder gets no arguments.
        seeder.start(QStringLiteral(CHANCELA_DEMO_SEED), QStringList());
        // Waits up to two minutes. A seeder that could not start, ran out of time or crashed ends
        // here with code -1 and both texts empty.
        if (!seeder.waitForFinished(120000) || seeder.exitStatus() != QProcess::NormalExit) {
            return {};
        }
        // The process has ended, so both channels hold their complete output. It is decoded as
        // UTF-8.
        return {seeder.exitCode(), QString::fromUtf8(seeder.readAllStandardOutput()),
                QString::fromUtf8(seeder.readAllStandardError())};
    }

private slots:
    // Runs once, before the tests, and seeds the stores they all share. A test that added or
    // removed certificates would therefore disturb the ones after it. If a check fails here, QTest
    // runs none of the tests.
    void initTestCase() {
        InitialiseOpenSsl();
        const ServicePaths paths = storetest::UseFreshStores();
        // The XDG variables name the level above the service's own folder, so the last component
        // is dropped: /tmp/a/data/app becomes /tmp/a/data.
        dataHome_ = QFileInfo(paths.dataFolder).path();
        configHome_ = QFileInfo(paths.configFolder).path();
        QVERIFY(QDir().mkpath(dataHome_));
        QVERIFY(QDir().mkpath(configHome_));
        const Seeding seeded = Seed();
        QVERIFY2(seeded.code == 0, qPrintable(seeded.err));
        // The whole output is compared, so the order of the stores, the singular for a count of
        // one and the final line break all matter.
        QCOMPARE(seeded.out, QStringLiteral("My: 3 certificados\nAddressBook: 2 certificados\n"
                                            "CA: 1 certificado\nRoot: 1 certificado\n"));
    }

    void everyNameIsBrazilian() {
        for (const QString& store : kStores) {
            const auto certificates = storetest::OpenStore(store)->Certificates();
            // These collections count from 1, so the last item is Count() itself.
            for (int item = 1; item <= certificates->Count(); ++item) {
                const auto certificate = As<ICertificate2>(certificates->Item(item));
                const QString where = store + QLatin1Char(' ') + certificate->GetInfo(CertInfo::SubjectSimpleName);
                // The country has to be the last attribute and must follow another one, as the
                // comma is part of what is looked for.
                QVERIFY2(certificate->SubjectName().endsWith(QStringLiteral(", C=BR")),
                         qPrintable(where + QStringLiteral(": ") + certificate->SubjectName()));
                QVERIFY2(certificate->IssuerName().endsWith(QStringLiteral(", C=BR")),
                         qPrintable(where + QStringLiteral(": ") + certificate->IssuerName()));
                const QString email = certificate->GetInfo(CertInfo::SubjectEmailName);
                // An address is optional; only one that is present has to end in .com.br.
                QVERIFY2(email.isEmpty() || email.endsWith(QStringLiteral(".com.br")),
                         qPrintable(where + QStringLiteral(": ") + email));
            }
        }
        // The order counts as well as the names: the tests below pick certificates by position, so
        // My 1 must stay the e-CPF, 2 the one without non-repudiation and 3 the developer's.
        QCOMPARE(storetest::Names(QStringLiteral("My")),
                 (QStringList{QStringLiteral("Ana Luíza Conceição:39053344705"),
                              QStringLiteral("Ana Luíza Conceição (sem não repúdio)"),
                              QStringLiteral("Ana Luíza Conceição (desenvolvedora)")}));
        QCOMPARE(storetest::Names(QStringLiteral("AddressBook")),
                 (QStringList{QStringLiteral("Bruno Araújo"), QStringLiteral("Café São João Ltda:45678912000155")}));
    }

    // The fields as the details window shows them, in one block.
    void reportShowsTheIcpBrasilFields_data() {
        QTest::addColumn<QString>("store");
        QTest::addColumn<int>("item");
        QTest::addColumn<QStringList>("lines");
        // The report punctuates the CPF: the 39053344705 in the certificate's name appears as
        // 390.533.447-05. The last two lines show that a field present without a value is reported
        // as "não informado".
        QTest::newRow("e-CPF") << QStringLiteral("My") << 1
                               << QStringList{QStringLiteral("Dados do titular (2.16.76.1.3.1):"),
                                              QStringLiteral("  Data de nascimento: 15/03/1985"),
                                              QStringLiteral("  CPF: 390.533.447-05"),
                                              QStringLiteral("  NIS: 12081234567"),
                                              QStringLiteral("  RG: 283456789"),
                                              QStringLiteral("  Órgão expedidor do RG e UF: SSPSP"),
                                              QStringLiteral("CEI da pessoa física (2.16.76.1.3.6): não informado"),
                                              QStringLiteral("Título de eleitor (2.16.76.1.3.5): não informado")};
        // Here 45678912000155 appears as 45.678.912/0001-55. No NIS line stands between CPF and
        // RG, unlike in the e-CPF, so the report has to leave that line out altogether.
        QTest::newRow("e-CNPJ") << QStringLiteral("AddressBook") << 2
                                << QStringList{QStringLiteral("Dados do responsável (2.16.76.1.3.4):"),
                                               QStringLiteral("  Data de nascimento: 22/07/1979"),
                                               QStringLiteral("  CPF: 746.971.314-01"),
                                               QStringLiteral("  RG: 112223334"),
                                               QStringLiteral("  Órgão expedidor do RG e UF: DETRANRJ"),
                                               QStringLiteral("Nome do responsável (2.16.76.1.3.2): Carla Gonçalves"),
                                               QStringLiteral("CNPJ (2.16.76.1.3.3): 45.678.912/0001-55"),
                                               QStringLiteral("CEI da pessoa jurídica (2.16.76.1.3.7): não informado")};
    }

    // Joining the lines with CR LF and searching for the result as one piece checks their order
    // and that nothing comes between them. Text before and after the block is free to change.
    void reportShowsTheIcpBrasilFields() {
        QFETCH(QString, store);
        QFETCH(int, item);
        QFETCH(QStringList, lines);
        const QString report = commands::CertificateReport(storetest::ItemOf(store, item));
        const QString block = lines.join(QStringLiteral("\r\n"));
        QVERIFY2(report.contains(block), qPrintable(report));
    }

    // Each of the user's certificates for what the demo shows with it.
    void ownCertificatesSignAsDescribed_data() {
        QTest::addColumn<int>("item");
        QTest::addColumn<SignerRefusal>("refusal");
        QTest::addColumn<int>("extendedKeyUsage");
        // Rows 1 and 2 have the same extended usage and differ in the refusal alone, so it is the
        // missing non-repudiation that decides. Row 3 may sign code yet is refused for documents
        // on the same ground.
        QTest::newRow("e-CPF signs documents") << 1 << SignerRefusal::None << int(EkuName::EmailProtection);
        QTest::newRow("no non-repudiation: refused") << 2 << SignerRefusal::NoNonRepudiation
                                                     << int(EkuName::EmailProtection);
        QTest::newRow("developer signs code") << 3 << SignerRefusal::NoNonRepudiation << int(EkuName::CodeSigning);
    }

    void ownCertificatesSignAsDescribed() {
        QFETCH(int, item);
        QFETCH(SignerRefusal, refusal);
        QFETCH(int, extendedKeyUsage);
        const auto certificate = storetest::ItemOf(QStringLiteral("My"), item);
        QVERIFY(certificate->HasPrivateKey());
        QCOMPARE(commands::RefusalOf(*certificate), refusal);
        QList<int> usages;
        const auto ekus = certificate->ExtendedKeyUsage()->EKUs();
        for (int i = 1; i <= ekus->Count(); ++i) {
            usages.append(As<IEKU>(ekus->Item(i))->Name());
        }
        // Looks for one usage among those listed; a certificate may carry others as well.
        QVERIFY(usages.contains(extendedKeyUsage));
    }

    // Takes the e-CPF through the path the application uses: prepare the signer, sign, then verify
    // the message against the same content. The chain must come out trusted with an empty list of
    // problems.
    void eCpfSignatureHasATrustedChain() {
        const auto signer = commands::PrepararSignatario(storetest::ItemOf(QStringLiteral("My"), 1),
                                                         QStringLiteral("contrato.pdf"),
                                                         QDateTime::currentDateTime());
        const ContentString document = ContentString::FromBytes(QByteArrayLiteral("Contrato de locação"));
        const TDinByteArray message = commands::SignDocument(document, signer, false);
        const QList<commands::SignerChain> chains = commands::VerifyDocumentSignatures(message, false, document);
        // The count is checked first because first() may not be called on an empty list; a failed
        // QCOMPARE leaves the test at once.
        QCOMPARE(chains.size(), 1);
        QVERIFY(chains.first().trusted);
        QCOMPARE(chains.first().problems.size(), 0);
    }

    void otherPeople() {
        // Bruno's key is kept with his certificate, so envelopes to him open.
        const auto bruno = storetest::ItemOf(QStringLiteral("AddressBook"), 1);
        QVERIFY(bruno->HasPrivateKey());
        const ContentString toBruno = commands::EnvelopeFor(ContentString::FromBytes(QByteArrayLiteral("Minuta")),
                                                            bruno, EncryptionAlgorithm::Aes, KeyLength::Maximum);
        QCOMPARE(commands::OpenedEnvelope(toBruno).Bytes(), QByteArrayLiteral("Minuta"));
        // The company's key is its own; an envelope to it (key agreement with
        // its EC key) is made here and opened there.
        const auto company = storetest::ItemOf(QStringLiteral("AddressBook"), 2);
        // Without the private key the envelope cannot be opened here, so the test goes no further
        // than checking that one was made.
        QVERIFY(!company->HasPrivateKey());
        QVERIFY(company->KeyUsage()->IsKeyAgreementEnabled());
        const ContentString envelope = commands::EnvelopeFor(ContentString::FromBytes(QByteArrayLiteral("Proposta")),
                                                             company, EncryptionAlgorithm::Aes, KeyLength::Maximum);
        QVERIFY(!envelope.IsEmpty());
    }

    // Compares names with their order and repetitions, so a duplicate or a reordered entry would
    // show. QTest runs the slots in the order of declaration, which puts this second run after the
    // tests that read the first one's result.
    void seedingAgainAddsNothing() {
        const QStringList before = storetest::Names(QStringLiteral("My")) + storetest::Names(QStringLiteral("AddressBook"));
        const Seeding again = Seed();
        QCOMPARE(again.code, 0);
        QCOMPARE(storetest::Names(QStringLiteral("My")) + storetest::Names(QStringLiteral("AddressBook")), before);
    }
};

// Supplies main() with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(DemoSeedTest)
#include "tst_demo_seed.moc"
