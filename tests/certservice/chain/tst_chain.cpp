// Chain building over the real stores: which certificates make up each chain
// and the trust error flags of every position.

#include "CertService.h"
#include "ServiceEnvironment.h"
#include "StoreAdmin.h"
#include "ReissuedRoot.h"
#include "TestPki.h"
#include "certificate/Certificate.h"
#include "chain/Chain.h"
#include "storage/Sqlite.h"
#include "storage/StoreConnection.h"
#include "storage/StoreRepository.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "ServiceErrors.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <numeric>

using namespace certservice;
using testpki::CertificateProfile;
using testpki::Issued;

namespace {

// With the default validity periods, the expected results need this date to fall inside them and
// the next one past their end. Tests use these fixed dates through SetClock, so results do not
// depend on the day they run.
const QDateTime kInsideValidity(QDate(2030, 6, 1), QTime(12, 0), Qt::UTC);
const QDateTime kAfterValidity(QDate(2050, 6, 1), QTime(12, 0), Qt::UTC);

// The rows for a CA that may not sign certificates replace this whole value. Every profile built
// by CaProfile starts with the certificate-signing bit set, so other defects can be tested on
// their own.
constexpr int kCaKeyUsage = KU_KEY_CERT_SIGN | KU_CRL_SIGN;

QList<QPair<QString, QString>> Named(const QString& commonName) {
    return {{QStringLiteral("CN"), commonName}};
}

// The profile stores the address of the issuer, not a copy, so the Issued passed in must outlive
// every use of the profile. A caller changes one field of the returned profile to get a CA with a
// single defect.
CertificateProfile CaProfile(const QString& commonName, const Issued& issuer) {
    CertificateProfile profile;
    profile.subject = Named(commonName);
    profile.issuer = &issuer;
    profile.isCa = true;
    profile.keyUsage = kCaKeyUsage;
    return profile;
}

// Leaves isCa at the profile's default and grants no certificate-signing usage. As in CaProfile,
// the issuer is held by address and must stay alive until testpki::Make has used the profile.
CertificateProfile LeafProfile(const QString& commonName, const Issued& issuer) {
    CertificateProfile profile;
    profile.subject = Named(commonName);
    profile.issuer = &issuer;
    profile.keyUsage = KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION;
    return profile;
}

// Keeps the order of the arguments, and that order has meaning. For a store it is the order of
// insertion, which the re-issued root rows depend on; for an expected chain it runs from the end
// entity at index 0 towards the root.
QByteArrayList Ders(std::initializer_list<const Issued*> certificates) {
    QByteArrayList ders;
    for (const Issued* certificate : certificates) {
        ders.append(certificate->certificateDer);
    }
    return ders;
}

// How a store changes between two Builds: through this process's service,
// through another instance of the program, or behind the service's back on
// another connection to the same file.
enum class StoreChange {
    RootAddedHere,
    RootRemovedHere,
    RootAddedByAnotherInstance,
    IntermediateAddedByAnotherInstance,
    RootRemovedOnAnotherConnection,
    RootRemovedWhileClosed,
    RootReplacedInPlaceOnAnotherConnection,
};

// The value the tests match against the sha1 column of the certificate table, and the key that
// storage::RemoveCertificate is given. It is the raw 20-byte digest, not hexadecimal text.
QByteArray Sha1Of(const QByteArray& der) {
    return QCryptographicHash::hash(der, QCryptographicHash::Sha1);
}

// Another instance of the program: this binary started again with --add,
// which adds one certificate to a store at the same paths and ends.
void AddInAnotherInstance(const QString& storeName, const QByteArray& der) {
    // The certificate is handed over in a file beside the data folder, inside the test's temporary
    // directory, so it disappears with the stores. The path passes through the data folder, which
    // therefore has to exist by now.
    const ServicePaths paths = CurrentPaths();
    const QString file = paths.dataFolder + QStringLiteral("/../certificate.der");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(der);
    // Closing flushes the buffered bytes. The child opens the file as soon as it starts, so
    // starting it earlier could let it read a truncated certificate.
    out.close();
    QProcess other;
    // These five arguments plus the program name give the argc of 6 that main() tests for. Their
    // order must match the order in which main() passes argv[2] to argv[5] to RunAdd.
    other.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--add"), storeName, paths.dataFolder, paths.configFolder, file});
    // Waiting for the end, for up to 60 seconds, ensures that the child's write is finished before
    // the caller builds again. A failed QVERIFY marks the test as failed but returns only from
    // this helper.
    QVERIFY(other.waitForFinished(60000));
    // The exit status is checked first because an exit code means nothing after a crash. RunAdd's
    // message on stderr becomes the text of the failure.
    QVERIFY2(other.exitStatus() == QProcess::NormalExit && other.exitCode() == 0,
             other.readAllStandardError().constData());
}

// Runs in the child process and reports through its exit code: 0 when the certificate was added, 1
// when the service refused it with a CertServiceError, 2 when the file could not be opened.
int RunAdd(const QString& storeName, const QString& dataFolder, const QString& configFolder, const QString& file) {
    try {
        // Paths and hooks set by the parent live in the parent's memory only. The child must set
        // both again before AddToStore, or it would not work on the same stores and would have
        // nobody to answer a confirmation.
        SetPaths({dataFolder, configFolder});
        SetConfirmHook([](const QString&) { return true; });
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            return 2;
        }
        AddToStore(storeName, in.readAll());
    } catch (const CertServiceError& error) {
        std::fprintf(stderr, "--add: %s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}

// A connection of its own to the stores' file, as another program would
// have; the service's generation of changes never hears of its writes.
storage::Database OtherConnection() {
    // Opens the file by its path instead of asking for the connection the service keeps for this
    // thread. DatabasePath() is read at each call, after init() has set the paths of the current
    // test.
    return storage::Database::Open(storage::DatabasePath());
}

// Gives the tests the concrete class instead of the interface. A wrong type ends the program
// through qFatal because QVERIFY expands to a bare return, which does not compile in a function
// that returns a value.
std::shared_ptr<Chain> NewChain() {
    auto chain = std::dynamic_pointer_cast<Chain>(CoChain::Create());
    if (!chain) {
        qFatal("CoChain::Create() does not make a Chain");
    }
    return chain;
}


}  // namespace

// Lets StoreChange be stored in a QTest data column and fetched again with QFETCH. The macro
// specialises a Qt template, so it has to stand at global scope, after the unnamed namespace has
// closed.
Q_DECLARE_METATYPE(StoreChange)

class TestChain : public QObject {
    Q_OBJECT

private slots:
    // QTest recognises these three names: initTestCase runs once before all tests, while init and
    // cleanup run around each data row, not just around each test function.
    void initTestCase();
    void init();
    void cleanup();

    // QTest pairs a slot with its table by the _data suffix, so the two must be renamed together.
    void build_data();
    void build();
    void statusOutOfRange_data();
    void statusOutOfRange();
    void buildWithoutCertificate();
    void storeChangesReachTheNextBuild_data();
    void storeChangesReachTheNextBuild();
    void rebuildForgetsThePreviousChain();

private:
    // Owns the directory that holds the stores of the current row. It is replaced in init() and
    // released in cleanup(), which deletes the directory with its contents.
    std::unique_ptr<QTemporaryDir> stores_;
};

void TestChain::initTestCase() {
    // Set once for the whole run: adding and removing certificates must not wait for a person to
    // answer. Neither init() nor cleanup() touches this hook.
    SetConfirmHook([](const QString&) { return true; });
}

// Every test starts with empty stores, so no row sees another's roots.
void TestChain::init() {
    // The variable moves the temporary stores to another place, for instance a faster disk; when
    // it is not set, the system's temporary folder is used.
    const QString scratch = qEnvironmentVariable("CHANCELA_TEST_SCRATCH", QDir::tempPath());
    stores_ = std::make_unique<QTemporaryDir>(scratch + QStringLiteral("/chain-XXXXXX"));
    QVERIFY(stores_->isValid());
    // Both folders are inside the new temporary directory, so its validity is checked first. This
    // must come before a test touches a store, because OtherConnection() and
    // AddInAnotherInstance() also take their paths from this setting.
    SetPaths({stores_->filePath(QStringLiteral("data")), stores_->filePath(QStringLiteral("config"))});
    // The default for tests that set no clock of their own; build() replaces it with the clock of
    // its row.
    SetClock([] { return kInsideValidity; });
}

void TestChain::cleanup() {
    // An empty function takes away the fixed clock, including one that build() installed for its
    // row.
    SetClock({});
    stores_.reset();
}

void TestChain::build_data() {
    // One row describes the stores, the certificates that come with the message, the certificate
    // to build from and the clock, followed by what Build must return. Expected chain and statuses
    // run in parallel, one set of flags for each certificate. In every row, built is true exactly
    // when all statuses are 0.
    QTest::addColumn<QByteArrayList>("rootStore");
    QTest::addColumn<QByteArrayList>("caStore");
    QTest::addColumn<QByteArrayList>("extras");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QDateTime>("clock");
    QTest::addColumn<bool>("built");
    QTest::addColumn<QByteArrayList>("chain");
    QTest::addColumn<QList<int>>("statuses");

    using namespace TrustStatus;
    // QTest calls this function once, before init() has made a directory for the first row. It
    // therefore only creates certificates and copies their DER into the columns; the stores are
    // filled in build().
    const Issued root = testpki::MakeRoot(QStringLiteral("Raiz"));
    const Issued intermediate = testpki::Make(CaProfile(QStringLiteral("Intermediária"), root));
    const Issued leaf = testpki::Make(LeafProfile(QStringLiteral("Folha"), intermediate));

    QTest::newRow("válida: folha, intermediária, raiz")
        << Ders({&root}) << Ders({&intermediate}) << QByteArrayList() << leaf.certificateDer
        << kInsideValidity << true << Ders({&leaf, &intermediate, &root}) << QList<int>{0, 0, 0};
    // Expiry does not shorten the chain: all three certificates are still found, and each is
    // judged against the clock by itself, including the trusted root.
    QTest::newRow("válida, julgada depois da validade de todas")
        << Ders({&root}) << Ders({&intermediate}) << QByteArrayList() << leaf.certificateDer
        << kAfterValidity << false << Ders({&leaf, &intermediate, &root})
        << QList<int>{NotTimeValid, NotTimeValid, NotTimeValid};

    CertificateProfile expiredProfile = LeafProfile(QStringLiteral("Folha expirada"), intermediate);
    expiredProfile.notBefore = testpki::ExpiredNotBefore();
    expiredProfile.notAfter = testpki::ExpiredNotAfter();
    const Issued expiredLeaf = testpki::Make(expiredProfile);
    QTest::newRow("entidade final expirada")
        << Ders({&root}) << Ders({&intermediate}) << QByteArrayList() << expiredLeaf.certificateDer
        << kInsideValidity << false << Ders({&expiredLeaf, &intermediate, &root})
        << QList<int>{NotTimeValid, 0, 0};

    // Only the start is moved, to 2035, while the clock stands at 2030. A certificate that is not
    // valid yet gets the same flag as an expired one.
    CertificateProfile futureProfile = LeafProfile(QStringLiteral("Folha futura"), intermediate);
    futureProfile.notBefore = QDateTime(QDate(2035, 1, 1), QTime(0, 0), Qt::UTC);
    const Issued futureLeaf = testpki::Make(futureProfile);
    QTest::newRow("entidade final ainda não válida")
        << Ders({&root}) << Ders({&intermediate}) << QByteArrayList() << futureLeaf.certificateDer
        << kInsideValidity << false << Ders({&futureLeaf, &intermediate, &root})
        << QList<int>{NotTimeValid, 0, 0};

    // The flag belongs to the position that has the defect: the leaf under the expired CA is
    // within its own validity and keeps status 0.
    CertificateProfile expiredCaProfile = CaProfile(QStringLiteral("Intermediária expirada"), root);
    expiredCaProfile.notBefore = testpki::ExpiredNotBefore();
    expiredCaProfile.notAfter = testpki::ExpiredNotAfter();
    const Issued expiredCa = testpki::Make(expiredCaProfile);
    const Issued underExpiredCa = testpki::Make(LeafProfile(QStringLiteral("Folha"), expiredCa));
    QTest::newRow("intermediária expirada")
        << Ders({&root}) << Ders({&expiredCa}) << QByteArrayList() << underExpiredCa.certificateDer
        << kInsideValidity << false << Ders({&underExpiredCa, &expiredCa, &root})
        << QList<int>{0, NotTimeValid, 0};

    // A root in "CA" can complete the chain but does not anchor it. It is found as the third
    // certificate and carries UntrustedRoot, whereas the next row, with no root to find, ends in
    // PartialChain.
    QTest::newRow("raiz autoassinada fora de Root")
        << QByteArrayList() << Ders({&intermediate, &root}) << QByteArrayList() << leaf.certificateDer
        << kInsideValidity << false << Ders({&leaf, &intermediate, &root})
        << QList<int>{0, 0, UntrustedRoot};
    QTest::newRow("raiz em parte nenhuma: parcial na intermediária")
        << QByteArrayList() << Ders({&intermediate}) << QByteArrayList() << leaf.certificateDer
        << kInsideValidity << false << Ders({&leaf, &intermediate}) << QList<int>{0, PartialChain};
    // Having the root in "Root" does not help when the link between is absent. PartialChain goes
    // on the last certificate reached, which here is the leaf itself.
    QTest::newRow("intermediária ausente: parcial na folha")
        << Ders({&root}) << QByteArrayList() << QByteArrayList() << leaf.certificateDer
        << kInsideValidity << false << Ders({&leaf}) << QList<int>{PartialChain};

    // The wrong signature does not stop the issuer from being found. The chain is complete, and
    // the finding is on the certificate whose signature fails, not on the CA that should have
    // signed it.
    CertificateProfile forgedProfile = LeafProfile(QStringLiteral("Folha forjada"), intermediate);
    forgedProfile.corruptSignature = true;
    const Issued forgedLeaf = testpki::Make(forgedProfile);
    QTest::newRow("assinatura errada na folha")
        << Ders({&root}) << Ders({&intermediate}) << QByteArrayList() << forgedLeaf.certificateDer
        << kInsideValidity << false << Ders({&forgedLeaf, &intermediate, &root})
        << QList<int>{NotSignatureValid, 0, 0};

    // An empty optional is different from false: it stands for a CA without the basic constraints
    // extension. keyUsage still includes certificate signing, so InvalidBasicConstraints is
    // expected without NotValidForUsage.
    CertificateProfile noConstraintsProfile = CaProfile(QStringLiteral("AC sem restrições básicas"), root);
    noConstraintsProfile.isCa = std::nullopt;
    const Issued noConstraintsCa = testpki::Make(noConstraintsProfile);
    const Issued underNoConstraints = testpki::Make(LeafProfile(QStringLiteral("Folha"), noConstraintsCa));
    QTest::newRow("AC sem restrições básicas")
        << Ders({&root}) << Ders({&noConstraintsCa}) << QByteArrayList()
        << underNoConstraints.certificateDer << kInsideValidity << false
        << Ders({&underNoConstraints, &noConstraintsCa, &root})
        << QList<int>{0, InvalidBasicConstraints, 0};

    // The opposite case to the one before: basic constraints say CA, but the key usage does not
    // allow signing certificates. That alone is expected to raise both flags on the CA.
    CertificateProfile noCertSignProfile = CaProfile(QStringLiteral("AC sem keyCertSign"), root);
    noCertSignProfile.keyUsage = KU_DIGITAL_SIGNATURE;
    const Issued noCertSignCa = testpki::Make(noCertSignProfile);
    const Issued underNoCertSign = testpki::Make(LeafProfile(QStringLiteral("Folha"), noCertSignCa));
    QTest::newRow("AC cujo uso da chave não inclui assinar certificados")
        << Ders({&root}) << Ders({&noCertSignCa}) << QByteArrayList() << underNoCertSign.certificateDer
        << kInsideValidity << false << Ders({&underNoCertSign, &noCertSignCa, &root})
        << QList<int>{0, InvalidBasicConstraints | NotValidForUsage, 0};

    // The signer is put in "CA" so that the builder can find it as an issuer. The chain then has
    // four certificates, and both flags fall on the signer at position 2, not on what it issued.
    const Issued endEntityIssuer = testpki::MakeSigner(QStringLiteral("Ana"), intermediate);
    const Issued underEndEntity = testpki::Make(LeafProfile(QStringLiteral("Emitido por Ana"), endEntityIssuer));
    QTest::newRow("entidade final usada como emissora")
        << Ders({&root}) << Ders({&intermediate, &endEntityIssuer}) << QByteArrayList()
        << underEndEntity.certificateDer << kInsideValidity << false
        << Ders({&underEndEntity, &endEntityIssuer, &intermediate, &root})
        << QList<int>{0, InvalidBasicConstraints | NotValidForUsage, 0, 0};

    // A path length of 0 allows no further CA below this one. The leaf does not count, but the
    // subordinate CA does, so one exceeds 0. The flag is on position 3, the CA that set the limit,
    // and not on the subordinate.
    CertificateProfile noSubordinatesProfile = CaProfile(QStringLiteral("AC sem subordinadas"), root);
    noSubordinatesProfile.pathLength = 0;
    const Issued noSubordinates = testpki::Make(noSubordinatesProfile);
    const Issued subordinate = testpki::Make(CaProfile(QStringLiteral("AC subordinada"), noSubordinates));
    const Issued underSubordinate = testpki::Make(LeafProfile(QStringLiteral("Folha"), subordinate));
    QTest::newRow("comprimento de caminho excedido")
        << Ders({&root}) << Ders({&noSubordinates, &subordinate}) << QByteArrayList()
        << underSubordinate.certificateDer << kInsideValidity << false
        << Ders({&underSubordinate, &subordinate, &noSubordinates, &root})
        << QList<int>{0, 0, InvalidBasicConstraints, 0};

    CertificateProfile constrainedProfile = CaProfile(QStringLiteral("AC de exemplo.pt"), root);
    constrainedProfile.permittedDns = QStringList{QStringLiteral("exemplo.pt")};
    const Issued constrainedCa = testpki::Make(constrainedProfile);
    CertificateProfile outsideProfile = LeafProfile(QStringLiteral("Servidor alheio"), constrainedCa);
    outsideProfile.sanDns = QStringList{QStringLiteral("www.outro.pt")};
    const Issued outside = testpki::Make(outsideProfile);
    QTest::newRow("nome fora das restrições de nomes")
        << Ders({&root}) << Ders({&constrainedCa}) << QByteArrayList() << outside.certificateDer
        << kInsideValidity << false << Ders({&outside, &constrainedCa, &root})
        << QList<int>{InvalidNameConstraints | HasNotPermittedNameConstraint, 0, 0};
    CertificateProfile insideProfile = LeafProfile(QStringLiteral("Servidor próprio"), constrainedCa);
    insideProfile.sanDns = QStringList{QStringLiteral("www.exemplo.pt")};
    const Issued inside = testpki::Make(insideProfile);
    QTest::newRow("nome dentro das restrições de nomes")
        << Ders({&root}) << Ders({&constrainedCa}) << QByteArrayList() << inside.certificateDer
        << kInsideValidity << true << Ders({&inside, &constrainedCa, &root}) << QList<int>{0, 0, 0};

    // No issuer is set, which makes the certificate self-signed. It is both the first and the last
    // of its chain, so the result is UntrustedRoot on position 1, even though "Root" holds another
    // certificate.
    CertificateProfile selfSignedProfile;
    selfSignedProfile.subject = Named(QStringLiteral("Autoassinado"));
    selfSignedProfile.keyUsage = KU_DIGITAL_SIGNATURE;
    const Issued selfSigned = testpki::Make(selfSignedProfile);
    QTest::newRow("entidade final autoassinada não confiável")
        << Ders({&root}) << QByteArrayList() << QByteArrayList() << selfSigned.certificateDer
        << kInsideValidity << false << Ders({&selfSigned}) << QList<int>{UntrustedRoot};

    QTest::newRow("raiz sozinha, montada a partir de Root")
        << Ders({&root}) << QByteArrayList() << QByteArrayList() << root.certificateDer
        << kInsideValidity << true << Ders({&root}) << QList<int>{0};
    // "CA" is empty here, so the chain can only be completed by the certificate passed to
    // AddExtraCertificates.
    QTest::newRow("intermediária vinda da mensagem, não de CA")
        << Ders({&root}) << QByteArrayList() << Ders({&intermediate}) << leaf.certificateDer
        << kInsideValidity << true << Ders({&leaf, &intermediate, &root}) << QList<int>{0, 0, 0};

    // A root re-issued with the same subject and key: every copy in "Root" is
    // an anchor, and a self-signed certificate is trusted when that very
    // certificate is in "Root", whichever copy the store holds first.
    const Issued reissuedRoot = Reissued(root, 4242, testpki::DefaultNotBefore(), testpki::DefaultNotAfter());
    // The other copy comes first in "Root" and has the same subject and key. The chain must still
    // be the given copy alone, without the first one appended as its issuer.
    QTest::newRow("raiz reemitida: a segunda cópia, sozinha")
        << Ders({&root, &reissuedRoot}) << QByteArrayList() << QByteArrayList() << reissuedRoot.certificateDer
        << kInsideValidity << true << Ders({&reissuedRoot}) << QList<int>{0};
    QTest::newRow("raiz reemitida: a primeira cópia, sozinha")
        << Ders({&root, &reissuedRoot}) << QByteArrayList() << QByteArrayList() << root.certificateDer
        << kInsideValidity << true << Ders({&root}) << QList<int>{0};
    CertificateProfile expiredRootProfile;
    expiredRootProfile.subject = Named(QStringLiteral("Raiz renovada"));
    expiredRootProfile.isCa = true;
    expiredRootProfile.keyUsage = kCaKeyUsage;
    expiredRootProfile.notBefore = testpki::ExpiredNotBefore();
    expiredRootProfile.notAfter = testpki::ExpiredNotAfter();
    const Issued expiredRoot = testpki::Make(expiredRootProfile);
    // The renewed copy keeps the key of the expired one, so a signature made with it verifies
    // against both copies. For the intermediate below, only the validity tells which copy should
    // end the chain.
    const Issued renewedRoot = Reissued(expiredRoot, 7, testpki::DefaultNotBefore(), testpki::DefaultNotAfter());
    const Issued underRenewed = testpki::Make(CaProfile(QStringLiteral("Intermediária renovada"), renewedRoot));
    const Issued leafUnderRenewed = testpki::Make(LeafProfile(QStringLiteral("Folha"), underRenewed));
    // The expired copy is itself in "Root", so it counts as trusted and only its dates are
    // reported, without UntrustedRoot.
    QTest::newRow("raiz reemitida: a cópia expirada, sozinha, só expirou")
        << Ders({&expiredRoot, &renewedRoot}) << QByteArrayList() << QByteArrayList() << expiredRoot.certificateDer
        << kInsideValidity << false << Ders({&expiredRoot}) << QList<int>{NotTimeValid};
    // This row and the next differ only in the order of the two roots. Taking the first matching
    // anchor would end this chain in the expired copy and pass the other row by luck.
    QTest::newRow("raiz reemitida: a cadeia termina na cópia válida, a segunda")
        << Ders({&expiredRoot, &renewedRoot}) << Ders({&underRenewed}) << QByteArrayList()
        << leafUnderRenewed.certificateDer << kInsideValidity << true
        << Ders({&leafUnderRenewed, &underRenewed, &renewedRoot}) << QList<int>{0, 0, 0};
    QTest::newRow("raiz reemitida: a cadeia termina na cópia válida, a primeira")
        << Ders({&renewedRoot, &expiredRoot}) << Ders({&underRenewed}) << QByteArrayList()
        << leafUnderRenewed.certificateDer << kInsideValidity << true
        << Ders({&leafUnderRenewed, &underRenewed, &renewedRoot}) << QList<int>{0, 0, 0};
    // The valid root arrives twice, from "Root" and among the extras, and must appear once in the
    // chain. The expired copy in the store must not be preferred to it.
    QTest::newRow("raiz reemitida, a cópia válida vinda da mensagem")
        << Ders({&expiredRoot, &renewedRoot}) << QByteArrayList() << Ders({&underRenewed, &renewedRoot})
        << leafUnderRenewed.certificateDer << kInsideValidity << true
        << Ders({&leafUnderRenewed, &underRenewed, &renewedRoot}) << QList<int>{0, 0, 0};
    // Being in "Root" is what makes a copy trusted: the same subject and key
    // alone, or the same subject alone, do not.
    const Issued thirdCopy = Reissued(root, 4343, testpki::DefaultNotBefore(), testpki::DefaultNotAfter());
    QTest::newRow("raiz reemitida: uma terceira cópia, fora de Root")
        << Ders({&root, &reissuedRoot}) << QByteArrayList() << QByteArrayList() << thirdCopy.certificateDer
        << kInsideValidity << false << Ders({&thirdCopy}) << QList<int>{UntrustedRoot};
    // Has the subject of the stored roots but a key of its own, so a match by name alone would
    // wrongly trust it.
    const Issued mimic = testpki::MakeRoot(QStringLiteral("Raiz"));
    QTest::newRow("autoassinada com o nome de uma raiz e outra chave")
        << Ders({&root, &reissuedRoot}) << QByteArrayList() << QByteArrayList() << mimic.certificateDer
        << kInsideValidity << false << Ders({&mimic}) << QList<int>{UntrustedRoot};

    // No purpose is asked for: a certificate for another use chains as well.
    CertificateProfile codeSigningProfile = LeafProfile(QStringLiteral("Assinatura de código"), intermediate);
    codeSigningProfile.extendedKeyUsages = QStringList{QStringLiteral("1.3.6.1.5.5.7.3.3")};
    const Issued codeSigning = testpki::Make(codeSigningProfile);
    QTest::newRow("folha só para assinatura de código")
        << Ders({&root}) << Ders({&intermediate}) << QByteArrayList() << codeSigning.certificateDer
        << kInsideValidity << true << Ders({&codeSigning, &intermediate, &root}) << QList<int>{0, 0, 0};
}

void TestChain::build() {
    QFETCH(QByteArrayList, rootStore);
    QFETCH(QByteArrayList, caStore);
    QFETCH(QByteArrayList, extras);
    QFETCH(QByteArray, target);
    QFETCH(QDateTime, clock);
    QFETCH(bool, built);
    QFETCH(QByteArrayList, chain);
    QFETCH(QList<int>, statuses);
    // Guards the table itself: a row with lists of different lengths would otherwise fail later
    // with a less clear message.
    QCOMPARE(statuses.size(), chain.size());

    for (const QByteArray& der : rootStore) {
        AddToStore(QStringLiteral("Root"), der);
    }
    for (const QByteArray& der : caStore) {
        AddToStore(QStringLiteral("CA"), der);
    }
    // Captures the clock by value because the hook stays installed after this function returns,
    // until cleanup() removes it.
    SetClock([clock] { return clock; });

    auto builder = NewChain();
    std::vector<X509Ptr> extraCertificates;
    QList<X509*> extraPointers;
    for (const QByteArray& der : extras) {
        // d2i_X509 moves the pointer it is given past the bytes it has read, so each certificate
        // needs a fresh local pointer. Unreadable DER gives null, which the check below catches
        // before the pointer is handed on.
        const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
        extraCertificates.emplace_back(d2i_X509(nullptr, &bytes, der.size()));
        QVERIFY(extraCertificates.back());
        extraPointers.append(extraCertificates.back().get());
    }
    builder->AddExtraCertificates(extraPointers);
    extraCertificates.clear();  // the chain keeps its own references

    const std::shared_ptr<ICertificate2> endEntity = Certificate::FromDer(target);
    QCOMPARE(builder->Build(endEntity), built);
    // The queue belongs to the thread, and peeking does not remove anything from it. An error left
    // by Build could be taken for the failure of a later, unrelated OpenSSL call.
    QCOMPARE(ERR_peek_error(), 0UL);  // findings are statuses, not queued errors

    const auto certificates = builder->Certificates();
    // The counts must agree before the loop, which indexes the expected chain with the positions
    // of the actual one.
    QCOMPARE(certificates->Count(), chain.size());
    // Compares the objects, not their contents: the first item is the same certificate object that
    // was given to Build.
    QCOMPARE(As<ICertificate2>(certificates->Item(1)), endEntity);
    QList<int> actualStatuses;
    // Positions start at 1, while the expected list starts at 0, so position 3 is compared with
    // chain.at(2).
    for (int position = 1; position <= certificates->Count(); ++position) {
        QCOMPARE(As<Certificate>(certificates->Item(position))->der(), chain.at(position - 1));
        actualStatuses.append(builder->Status(position));
    }
    QCOMPARE(actualStatuses, statuses);
    // Position 0 stands for the whole chain and combines the flags of all positions with OR. For
    // statuses 0, InvalidBasicConstraints | NotValidForUsage, 0 it must give those two flags.
    QCOMPARE(builder->Status(0), std::accumulate(statuses.begin(), statuses.end(), 0,
                                                 [](int all, int status) { return all | status; }));
}

void TestChain::statusOutOfRange_data() {
    QTest::addColumn<bool>("buildFirst");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("message");

    QTest::newRow("antes de montar, posição 1")
        << false << 1 << QStringLiteral("A cadeia ainda não foi montada: a posição 1 não existe.");
    // Position 0 fails only while nothing is built. After Build it is the summary of the chain, so
    // the rows with a built chain use 4, one past the three certificates, and -1.
    QTest::newRow("antes de montar, a cadeia inteira")
        << false << 0 << QStringLiteral("A cadeia ainda não foi montada: a posição 0 não existe.");
    QTest::newRow("depois da raiz")
        << true << 4 << QStringLiteral("A cadeia de \"Folha\" tem 3 certificados: a posição 4 não existe.");
    QTest::newRow("negativa")
        << true << -1 << QStringLiteral("A cadeia de \"Folha\" tem 3 certificados: a posição -1 não existe.");
}

void TestChain::statusOutOfRange() {
    QFETCH(bool, buildFirst);
    QFETCH(int, index);
    QFETCH(QString, message);

    auto chain = NewChain();
    if (buildFirst) {
        const Issued root = testpki::MakeRoot(QStringLiteral("Raiz"));
        const Issued intermediate = testpki::MakeIntermediate(QStringLiteral("Intermediária"), root);
        // The subject given here is the name that the expected messages quote, and the three
        // certificates made here are the count they state.
        const Issued leaf = testpki::MakeSigner(QStringLiteral("Folha"), intermediate);
        AddToStore(QStringLiteral("Root"), root.certificateDer);
        AddToStore(QStringLiteral("CA"), intermediate.certificateDer);
        QVERIFY(chain->Build(Certificate::FromDer(leaf.certificateDer)));
    }
    QCOMPARE(ServiceErrorOf([&] { chain->Status(index); }), message);
    // The collection must refuse the same index with the same sentence, except that it says "o
    // item 4" where Status says "a posição 4". The message is copied first because replace()
    // changes the string in place.
    QCOMPARE(ServiceErrorOf([&] { chain->Certificates()->Item(index); }),
             QString(message).replace(QStringLiteral("a posição"), QStringLiteral("o item")));
}

void TestChain::buildWithoutCertificate() {
    auto chain = NewChain();
    QCOMPARE(ServiceErrorOf([&] { chain->Build(nullptr); }),
             QStringLiteral("Nenhum certificado foi dado para montar a cadeia."));
    // After the refused Build the collection can still be asked for and is empty.
    QCOMPARE(chain->Certificates()->Count(), 0);
}

void TestChain::storeChangesReachTheNextBuild_data() {
    // The two booleans describe the stores at the first Build, and statuses describe the second,
    // after the change. A row that loses its root expects two certificates, with PartialChain on
    // the intermediate.
    QTest::addColumn<StoreChange>("change");
    QTest::addColumn<bool>("rootAtFirst");
    QTest::addColumn<bool>("intermediateAtFirst");
    QTest::addColumn<QList<int>>("statuses");

    using namespace TrustStatus;
    QTest::newRow("raiz acrescentada por este processo")
        << StoreChange::RootAddedHere << false << true << QList<int>{0, 0, 0};
    QTest::newRow("raiz removida por este processo")
        << StoreChange::RootRemovedHere << true << true << QList<int>{0, PartialChain};
    QTest::newRow("raiz acrescentada por outra instância")
        << StoreChange::RootAddedByAnotherInstance << false << true << QList<int>{0, 0, 0};
    QTest::newRow("intermediária acrescentada por outra instância")
        << StoreChange::IntermediateAddedByAnotherInstance << true << false << QList<int>{0, 0, 0};
    QTest::newRow("raiz removida por outra conexão")
        << StoreChange::RootRemovedOnAnotherConnection << true << true << QList<int>{0, PartialChain};
    // A connection opened afresh has a data_version of its own, which says
    // nothing about what changed while none was open.
    QTest::newRow("raiz removida com a conexão fechada")
        << StoreChange::RootRemovedWhileClosed << true << true << QList<int>{0, PartialChain};
    // Same row, same thumbprint column: only SQLite's data_version shows it.
    QTest::newRow("raiz trocada no lugar por outra conexão")
        << StoreChange::RootReplacedInPlaceOnAnotherConnection << true << true << QList<int>{0, PartialChain};
}

// The parsed anchors and intermediates are kept between Builds: each kind of
// change to "Root" or "CA" must reach the very next Build.
void TestChain::storeChangesReachTheNextBuild() {
    QFETCH(StoreChange, change);
    QFETCH(bool, rootAtFirst);
    QFETCH(bool, intermediateAtFirst);
    QFETCH(QList<int>, statuses);

    const Issued root = testpki::MakeRoot(QStringLiteral("Raiz"));
    const Issued intermediate = testpki::MakeIntermediate(QStringLiteral("Intermediária"), root);
    const Issued leaf = testpki::MakeSigner(QStringLiteral("Folha"), intermediate);
    if (rootAtFirst) {
        AddToStore(QStringLiteral("Root"), root.certificateDer);
    }
    if (intermediateAtFirst) {
        AddToStore(QStringLiteral("CA"), intermediate.certificateDer);
    }
    const std::shared_ptr<ICertificate2> endEntity = Certificate::FromDer(leaf.certificateDer);
    // This Build is needed for more than its result: it makes the service read and keep the stores
    // before they change. The second Build uses a new Chain, so anything still remembered then was
    // kept outside the chain object.
    QCOMPARE(NewChain()->Build(endEntity), rootAtFirst && intermediateAtFirst);

    switch (change) {
        case StoreChange::RootAddedHere:
            AddToStore(QStringLiteral("Root"), root.certificateDer);
            break;
        case StoreChange::RootRemovedHere:
            QVERIFY(storage::RemoveCertificate(QStringLiteral("Root"), Sha1Of(root.certificateDer)));
            break;
        case StoreChange::RootAddedByAnotherInstance:
            AddInAnotherInstance(QStringLiteral("Root"), root.certificateDer);
            break;
        case StoreChange::IntermediateAddedByAnotherInstance:
            AddInAnotherInstance(QStringLiteral("CA"), intermediate.certificateDer);
            break;
        case StoreChange::RootRemovedWhileClosed:
            // Closes the service's connection before the deletion below, so the next Build has to
            // open a new one and cannot compare it with what the old one had seen.
            storage::CloseThisThreadsConnection();
            [[fallthrough]];
        case StoreChange::RootRemovedOnAnotherConnection: {
            storage::Database other = OtherConnection();
            // The condition names no store, only the thumbprint; the root was added to "Root"
            // alone, so exactly one row must go. Checking Changes() prevents the test from passing
            // a deletion that matched nothing.
            other.Prepare("DELETE FROM certificate WHERE sha1 = ?1").Bind(1, Sha1Of(root.certificateDer)).Run();
            QCOMPARE(other.Changes(), 1);
            break;
        }
        case StoreChange::RootReplacedInPlaceOnAnotherConnection: {
            storage::Database other = OtherConnection();
            // Another certificate in the same row, as a repair in place writes it.
            const QByteArray replacement = testpki::MakeRoot(QStringLiteral("Outra raiz")).certificateDer;
            // The placeholders are numbered, so ?2 is the old thumbprint that finds the row and ?3
            // the new one. The number of rows stays the same, and the new root has another name
            // and key, so the intermediate is left without an issuer.
            other.Prepare("UPDATE certificate SET der = ?1, sha1 = ?3 WHERE sha1 = ?2")
                .Bind(1, replacement)
                .Bind(2, Sha1Of(root.certificateDer))
                .Bind(3, Sha1Of(replacement))
                .Run();
            QCOMPARE(other.Changes(), 1);
            break;
        }
    }

    auto chain = NewChain();
    // The right side compares the list with zeros of the same length: true for 0, 0, 0 and false
    // for 0, PartialChain.
    QCOMPARE(chain->Build(endEntity), statuses == QList<int>(statuses.size(), 0));
    QCOMPARE(chain->Certificates()->Count(), statuses.size());
    QList<int> actualStatuses;
    for (int position = 1; position <= statuses.size(); ++position) {
        actualStatuses.append(chain->Status(position));
    }
    QCOMPARE(actualStatuses, statuses);
}

// A chain object built twice holds only the second chain and its statuses.
void TestChain::rebuildForgetsThePreviousChain() {
    const Issued root = testpki::MakeRoot(QStringLiteral("Raiz"));
    const Issued intermediate = testpki::MakeIntermediate(QStringLiteral("Intermediária"), root);
    const Issued leaf = testpki::MakeSigner(QStringLiteral("Folha"), intermediate);
    // The issuer is a temporary that lives until the end of this statement, long enough to sign.
    // It is put in no store, so the chain of this certificate stops at position 1.
    const Issued stranger = testpki::MakeSigner(QStringLiteral("Estranho"),
                                                testpki::MakeRoot(QStringLiteral("Outra raiz")));
    AddToStore(QStringLiteral("Root"), root.certificateDer);
    AddToStore(QStringLiteral("CA"), intermediate.certificateDer);

    auto chain = NewChain();
    QVERIFY(!chain->Build(Certificate::FromDer(stranger.certificateDer)));
    QCOMPARE(chain->Status(1), TrustStatus::PartialChain);

    // Uses the same chain object again. Certificates left from the first Build would make the
    // count 4 instead of 3, and a leftover PartialChain would show in Status(0).
    QVERIFY(chain->Build(Certificate::FromDer(leaf.certificateDer)));
    QCOMPARE(chain->Certificates()->Count(), 3);
    QCOMPARE(chain->Status(0), TrustStatus::NoError);
    QCOMPARE(As<Certificate>(chain->Certificates()->Item(1))->der(), leaf.certificateDer);
}

int main(int argc, char** argv) {
    // Both roles need the application object: the test run asks it for the path of this binary, to
    // start the child.
    QCoreApplication app(argc, argv);
    // Must come before QTest::qExec, which parses the command line itself and does not know --add.
    // Any other arguments go to QTest unchanged.
    if (argc == 6 && qstrcmp(argv[1], "--add") == 0) {
        return RunAdd(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                      QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5]));
    }
    TestChain test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_chain.moc"
