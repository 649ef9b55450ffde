// What chain building reads of "Root" and "CA": certificates found by
// subject name as OpenSSL compares names, parsed only when a lookup offers
// them, and kept between Builds until a store changes.

#include "CertService.h"
#include "ReissuedRoot.h"
#include "ServiceEnvironment.h"
#include "StoreAdmin.h"
#include "TestPki.h"
#include "TestStores.h"
#include "certificate/Certificate.h"
#include "chain/ChainStores.h"
#include "chain/StoreIndex.h"

#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

using namespace certservice;
using testpki::Issued;

namespace {

const QDateTime kInsideValidity(QDate(2030, 6, 1), QTime(12, 0), Qt::UTC);

// The name has a single CN entry. The -1 and 0 arguments append it as a new component, so lookups
// compare against exactly one attribute.
X509NamePtr CommonName(const QString& value) {
    X509NamePtr name(X509_NAME_new());
    const QByteArray utf8 = value.toUtf8();
    if (!name || X509_NAME_add_entry_by_txt(name.get(), "CN", MBSTRING_UTF8,
                                            reinterpret_cast<const unsigned char*>(utf8.constData()),
                                            static_cast<int>(utf8.size()), -1, 0) != 1) {
        // qFatal ends the process, so callers may use the returned name without checking it for
        // null.
        qFatal("could not make a name");
    }
    return name;
}

// A root whose subject is the common name alone.
Issued RootNamed(const QString& commonName) {
    testpki::CertificateProfile profile;
    profile.subject = {{QStringLiteral("CN"), commonName}};
    profile.isCa = true;
    profile.keyUsage = KU_KEY_CERT_SIGN | KU_CRL_SIGN;
    return testpki::Make(profile);
}

// i2d_X509 runs twice: with a null output it only returns the length, then it writes. The second
// call moves its pointer past the last byte written, which is why it gets the separate variable
// out and not the array's own pointer.
QByteArray DerOf(const X509* certificate) {
    QByteArray der(i2d_X509(certificate, nullptr), Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    i2d_X509(certificate, &out);
    return der;
}

// Keeps the order of the input, so a comparison with an expected list checks the order of a
// lookup's results as well as their content.
QByteArrayList DersOf(const std::vector<X509*>& certificates) {
    QByteArrayList ders;
    for (const X509* certificate : certificates) {
        ders.append(DerOf(certificate));
    }
    return ders;
}

// The certificate with its signature's BIT STRING tag turned into an OCTET
// STRING: everything up to the subject is intact, the whole does not parse.
QByteArray WithBrokenSignature(const QByteArray& der) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
    const X509Ptr certificate(d2i_X509(nullptr, &bytes, der.size()));
    // This will point inside certificate, which must therefore stay alive for as long as the
    // signature is read.
    const ASN1_BIT_STRING* signature = nullptr;
    X509_get0_signature(&signature, nullptr, certificate.get());
    // tag, one length octet (the signature is shorter than 128 bytes), the
    // unused-bits octet, the bits
    const qsizetype tag = der.size() - signature->length - 3;
    // The second test also catches a signature of 127 bytes. With the unused-bits octet its
    // content is 128 bytes, which DER writes with two length octets, so the computed position
    // falls on the first of them and not on the tag. For a certificate of 800 bytes with a 71-byte
    // signature, tag is 800 - 71 - 3 = 726, and the bits fill 729 to 799.
    if (signature->length >= 128 || der.at(tag) != V_ASN1_BIT_STRING) {
        qFatal("unexpected signature layout");
    }
    QByteArray broken = der;
    // One octet changes and no length does, so the enclosing SEQUENCE still adds up and only the
    // type of the last field is wrong.
    broken[tag] = V_ASN1_OCTET_STRING;
    return broken;
}

}  // namespace

// The lookup tests build a StoreIndex straight from a list of DER blobs, without touching the
// stores. The later ones fill "Root" and "CA" through AddToStore and read the shared indexes
// through CurrentChainStores, using ParsedCount and pointer equality to tell whether work was
// repeated.
class TestChainStores : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void lookupParsesOnlyTheNamed_data();
    void lookupParsesOnlyTheNamed();
    void lookupKeepsWhatItParsed();
    void contains_data();
    void contains();
    void buildParsesOnlyItsCandidates();
    void indexesAreKeptUntilAStoreChanges();
    void buildsOnSeveralThreadsShareTheIndexes();
};

void TestChainStores::initTestCase() {
    // Every confirmation is answered with yes, so no test waits for a person.
    SetConfirmHook([](const QString&) { return true; });
    InitialiseOpenSsl();
}

// Qt Test calls this before each data row as well as before each plain test, so no row sees
// certificates added by another.
void TestChainStores::init() {
    storetest::UseFreshStores();
    SetClock([] { return kInsideValidity; });
}

void TestChainStores::cleanup() {
    SetClock({});
    // OpenSSL keeps one error queue per thread, so this covers the thread running the tests and
    // not the workers of the last test. Peeking leaves the error in the queue.
    QCOMPARE(ERR_peek_error(), 0UL);  // nothing read here leaves errors queued
}

void TestChainStores::lookupParsesOnlyTheNamed_data() {
    QTest::addColumn<QByteArrayList>("store");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArrayList>("found");

    const Issued root = RootNamed(QStringLiteral("Raiz de teste"));
    const Issued reissued = Reissued(root, 99, testpki::DefaultNotBefore(), testpki::DefaultNotAfter());
    QByteArrayList others;
    for (int i = 1; i <= 5; ++i) {
        others.append(RootNamed(QStringLiteral("Outra raiz %1").arg(i)).certificateDer);
    }
    // The wanted root sits at position 3 of 6, with other certificates on both sides, so neither
    // the first nor the last entry can pass for it by accident.
    const QByteArrayList store = others.mid(0, 3) + QByteArrayList{root.certificateDer} + others.mid(3);

    QTest::newRow("um entre muitos") << store << QStringLiteral("Raiz de teste")
                                     << QByteArrayList{root.certificateDer};
    QTest::newRow("nenhum com esse nome") << store << QStringLiteral("Raiz ausente") << QByteArrayList();
    // The reissued copy is put in front of the store, so it has to come first in the result. Both
    // copies are parsed, and the expected count is 2.
    QTest::newRow("as duas cópias de uma raiz reemitida, na ordem do repositório")
        << QByteArrayList{reissued.certificateDer} + store << QStringLiteral("Raiz de teste")
        << QByteArrayList{reissued.certificateDer, root.certificateDer};
    // OpenSSL compares names case-blind and with runs of blanks folded; an
    // index of the bytes alone would miss this issuer and leave the chain
    // partial.
    QTest::newRow("o mesmo nome em outra caixa e com outros espaços")
        << store << QStringLiteral("  RAIZ   de TESTE ") << QByteArrayList{root.certificateDer};
    // The subject matches, so the lookup tries this entry, but the full parse fails. It must be
    // left out of the result and out of ParsedCount.
    QTest::newRow("nome lido, certificado que não se decodifica")
        << others + QByteArrayList{WithBrokenSignature(root.certificateDer)} << QStringLiteral("Raiz de teste")
        << QByteArrayList();
    // Unusable entries, the empty one included, are passed over without ending the search: the
    // good certificate comes last and must still be found.
    QTest::newRow("bytes truncados e lixo ao lado do certificado")
        << QByteArrayList{root.certificateDer.left(root.certificateDer.size() - 10), QByteArray("lixo"),
                          QByteArray(), root.certificateDer}
        << QStringLiteral("Raiz de teste") << QByteArrayList{root.certificateDer};
}

void TestChainStores::lookupParsesOnlyTheNamed() {
    QFETCH(QByteArrayList, store);
    QFETCH(QString, name);
    QFETCH(QByteArrayList, found);

    const StoreIndex index(store);
    // Making the index must not parse any certificate in full; that waits for the first lookup.
    QCOMPARE(index.ParsedCount(), 0);
    QCOMPARE(DersOf(index.WithSubject(CommonName(name).get())), found);
    QCOMPARE(index.ParsedCount(), found.size());
}

void TestChainStores::lookupKeepsWhatItParsed() {
    const Issued root = RootNamed(QStringLiteral("Raiz"));
    const Issued other = RootNamed(QStringLiteral("Outra"));
    const StoreIndex index({other.certificateDer, root.certificateDer});
    const X509NamePtr name = CommonName(QStringLiteral("Raiz"));

    const std::vector<X509*> first = index.WithSubject(name.get());
    QCOMPARE(first.size(), std::size_t{1});
    // Comparing these vectors compares the X509 pointers, not the certificates behind them, so an
    // equal copy parsed a second time would fail here.
    QCOMPARE(index.WithSubject(name.get()), first);  // the same object, not parsed again
    QCOMPARE(index.ParsedCount(), 1);
}

void TestChainStores::contains_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("certificate");
    QTest::addColumn<bool>("contained");

    const Issued root = RootNamed(QStringLiteral("Raiz"));
    const Issued reissued = Reissued(root, 77, testpki::DefaultNotBefore(), testpki::DefaultNotAfter());
    QTest::newRow("a mesma cópia, byte a byte") << root.certificateDer << root.certificateDer << true;
    QTest::newRow("outra cópia, mesmo nome e chave") << root.certificateDer << reissued.certificateDer << false;
    // A second call of RootNamed makes a new key, so the two certificates share only their
    // subject.
    QTest::newRow("mesmo nome, outra chave")
        << root.certificateDer << RootNamed(QStringLiteral("Raiz")).certificateDer << false;
    QTest::newRow("outro nome") << root.certificateDer << RootNamed(QStringLiteral("Outra")).certificateDer
                                << false;
}

void TestChainStores::contains() {
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, certificate);
    QFETCH(bool, contained);

    const StoreIndex index({stored});
    const auto asked = Certificate::FromDer(certificate);
    // The subject is borrowed from asked, which has to outlive the call.
    QCOMPARE(index.Contains(certificate, X509_get_subject_name(asked->x509())), contained);
    QCOMPARE(index.ParsedCount(), 0);  // compared as bytes
}

// A Build with many roots parses the root and intermediate of its own chain
// and no other certificate of "Root" or "CA".
void TestChainStores::buildParsesOnlyItsCandidates() {
    const Issued root = testpki::MakeRoot(QStringLiteral("Raiz"));
    const Issued intermediate = testpki::MakeIntermediate(QStringLiteral("Intermediária"), root);
    const Issued leaf = testpki::MakeSigner(QStringLiteral("Folha"), intermediate);
    // The twenty other intermediates are issued by the same root as the real one, so only their
    // subjects set them apart from the leaf's issuer.
    for (int i = 1; i <= 20; ++i) {
        AddToStore(QStringLiteral("Root"),
                   testpki::MakeRoot(QStringLiteral("Outra raiz %1").arg(i)).certificateDer);
        AddToStore(QStringLiteral("CA"),
                   testpki::MakeIntermediate(QStringLiteral("Outra AC %1").arg(i), root).certificateDer);
    }
    AddToStore(QStringLiteral("Root"), root.certificateDer);
    AddToStore(QStringLiteral("CA"), intermediate.certificateDer);

    const auto chain = CoChain::Create();
    QVERIFY(chain->Build(Certificate::FromDer(leaf.certificateDer)));
    // Leaf, intermediate and root.
    QCOMPARE(chain->Certificates()->Count(), 3);
    // No store changed since the Build, so these are the indexes it used and their counts show
    // what it parsed: 1 of the 21 certificates in each store.
    const ChainStores stores = CurrentChainStores();
    QCOMPARE(stores.roots->ParsedCount(), 1);
    QCOMPARE(stores.intermediates->ParsedCount(), 1);
}

void TestChainStores::indexesAreKeptUntilAStoreChanges() {
    const Issued root = testpki::MakeRoot(QStringLiteral("Raiz"));
    AddToStore(QStringLiteral("Root"), root.certificateDer);
    const ChainStores first = CurrentChainStores();
    const ChainStores again = CurrentChainStores();
    QCOMPARE(again.roots, first.roots);
    QCOMPARE(again.intermediates, first.intermediates);

    AddToStore(QStringLiteral("CA"), testpki::MakeIntermediate(QStringLiteral("AC"), root).certificateDer);
    const ChainStores changed = CurrentChainStores();
    QVERIFY(changed.intermediates != first.intermediates);
    QVERIFY(changed.roots != first.roots);  // made together, from one look at both stores

    // Other folders are other stores.
    storetest::UseFreshStores();
    const ChainStores elsewhere = CurrentChainStores();
    QVERIFY(elsewhere.roots != changed.roots);
    // A new index object alone would not prove the switch; the root added to the earlier folders
    // must also be gone from it.
    QVERIFY(elsewhere.roots->WithSubject(CommonName(QStringLiteral("Raiz")).get()).empty());
}

// Signers checked on worker threads while the window thread changes "CA":
// the shared indexes are parsed into and replaced under the Builds' feet, and
// every Build still sees a whole chain, never a half-made index.
void TestChainStores::buildsOnSeveralThreadsShareTheIndexes() {
    const Issued root = testpki::MakeRoot(QStringLiteral("Raiz"));
    const Issued intermediate = testpki::MakeIntermediate(QStringLiteral("Intermediária"), root);
    AddToStore(QStringLiteral("Root"), root.certificateDer);
    AddToStore(QStringLiteral("CA"), intermediate.certificateDer);
    std::vector<std::shared_ptr<ICertificate2>> signers;
    for (int i = 0; i < 4; ++i) {
        signers.push_back(
            Certificate::FromDer(testpki::MakeSigner(QStringLiteral("Signatária %1").arg(i), intermediate).certificateDer));
    }
    // Made before the threads start, so the loop that changes "CA" spends its time on the changes
    // and not on generating keys.
    std::vector<QByteArray> unrelated;
    for (int i = 0; i < 5; ++i) {
        unrelated.push_back(testpki::MakeIntermediate(QStringLiteral("AC alheia %1").arg(i), root).certificateDer);
    }

    // Workers only count failures. A QCOMPARE inside the lambda would return from the lambda
    // alone, not from the test.
    std::atomic<int> untrusted{0};
    std::vector<std::thread> workers;
    for (const auto& signer : signers) {
        // Each worker holds its own reference to its signer, while the counter is shared by
        // reference and must outlive the threads. Together they run 4 x 40 = 160 Builds.
        workers.emplace_back([&untrusted, signer] {
            for (int round = 0; round < 40; ++round) {
                const auto chain = CoChain::Create();
                if (!chain->Build(signer) || chain->Certificates()->Count() != 3) {
                    ++untrusted;
                }
            }
        });
    }
    // No check that can return early belongs between starting and joining the workers: destroying
    // a std::thread that is still joinable terminates the process.
    for (const QByteArray& der : unrelated) {
        AddToStore(QStringLiteral("CA"), der);
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    QCOMPARE(untrusted.load(), 0);
}

// Runs the tests under QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestChainStores)
#include "tst_chain_stores.moc"
