// Code signing and verification through ISignedCode, over real stores and
// real files of each kind, checked against the peer tools: what is signed
// here verifies with osslsigncode and what it signs verifies here; damaged
// and tampered files fail with their own message and are left as they were.

#include "CodeSigningFixture.h"
#include "CodeSigningSettings.h"
#include "ContentString.h"
#include "ServiceErrors.h"
#include "TestFiles.h"
#include "TestStores.h"
#include "certificate/Certificate.h"

#include "WholeFileWriter.h"
#include "authenticode/CodeFileReads.h"
#include "authenticode/FormatTable.h"
#include "authenticode/LockedCodeFile.h"
#include "authenticode/PeChecksum.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>
#include <QtEndian>

#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace certservice;
using namespace codesigning;
using testfiles::ReadRequired;
using testfiles::WriteAll;

namespace {

// The tool is found by this bare name. Tests that need it skip through PEER_OR_SKIP, while
// signedHereVerifiesHereAndWithThePeer only leaves out its peer step when it is absent.
const QString kOsslsigncode = QStringLiteral("osslsigncode");
// A fixed UTC time in whole seconds, so that the time read back from the signature can be compared
// for equality, and so that two signings of the same file by the same signer put the same time in
// the signature.
const QDateTime kSigningTime(QDate(2031, 3, 4), QTime(5, 6, 7), Qt::UTC);

// Each UTF-16 code unit gives two bytes, high byte first, with no byte-order mark: "Ap" becomes 00
// 41 00 70. A character outside the BMP is written as its two surrogates. The result is searched
// for as raw bytes inside a signature's DER.
QByteArray Utf16Be(const QString& text) {
    QByteArray bytes;
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() >> 8)).append(static_cast<char>(c.unicode() & 0xFF));
    }
    return bytes;
}

// PE header fields the tamper cases change.
struct PeFields {
    // Every member is an offset from the start of the file, not the value stored there; callers
    // read and write the values through Get32, Set32 and Set16.
    qsizetype checksum = 0;
    qsizetype directory = 0;       // the security entry
    qsizetype sectionCount = 0;    // NumberOfSections, 16 bits
    qsizetype optionalSize = 0;    // SizeOfOptionalHeader, 16 bits
    qsizetype directoryCount = 0;  // NumberOfRvaAndSizes, 32 bits
    qsizetype sectionTable = 0;
};

// The offset of the PE signature is read at 0x3C; the optional header starts 24 bytes after it,
// past the 4-byte signature and the 20-byte file header. With the signature at 128, the optional
// header is at 152 and the checksum at 216. Nothing is checked against the image's size, so the
// bytes passed in must really hold these headers.
PeFields FieldsOf(const QByteArray& image) {
    const quint32 pe = qFromLittleEndian<quint32>(image.constData() + 0x3C);
    const qsizetype optional = pe + 24;
    // The magic tells the 64-bit layout from the 32-bit one. The fields from the directory count
    // on lie 16 bytes further in the 64-bit header, while the checksum is at 64 in both.
    const bool plus = qFromLittleEndian<quint16>(image.constData() + optional) == 0x20B;
    // Data directories take 8 bytes each and the security entry has index 4, hence the 32 after
    // the start of the directory array. With the optional header at 152 the entry is at 280 in a
    // 32-bit image and at 296 in a 64-bit one. The section table follows the optional header by
    // its declared size, so changing that size moves the table for the next call of FieldsOf.
    return {optional + 64,
            optional + (plus ? 112 : 96) + 32,
            pe + 6,
            pe + 20,
            optional + (plus ? 108 : 92),
            optional + qFromLittleEndian<quint16>(image.constData() + pe + 20)};
}

quint32 Get32(const QByteArray& bytes, qsizetype offset) {
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

// Overwrites four bytes in place and never grows the array, so offset + 4 must not pass its end.
// The same holds for Set16 with two bytes.
void Set32(QByteArray& bytes, qsizetype offset, quint32 value) {
    qToLittleEndian(value, bytes.data() + offset);
}

void Set16(QByteArray& bytes, qsizetype offset, quint16 value) {
    qToLittleEndian(value, bytes.data() + offset);
}

// The digest a script signature must carry, worked out here from the
// script as written, by Qt's own codecs: the text (decoded by its
// byte-order mark, without one each byte a character) before the CR LF
// that precedes the block, as UTF-16LE, then its length in UTF-16 code
// units, 4 bytes little-endian.
QByteArray ScriptHostDigest(const QByteArray& script) {
    const QStringConverter::Encoding encoding = script.startsWith("\xEF\xBB\xBF") ? QStringConverter::Utf8
                                                : script.startsWith("\xFF\xFE")    ? QStringConverter::Utf16LE
                                                                                    : QStringConverter::Latin1;
    QString text = QStringDecoder(encoding).decode(script);  // drops the mark
    // A single CR LF goes, so a blank line before the last line end stays in the digest. A lone LF
    // is part of the text and is hashed.
    if (text.endsWith(QLatin1String("\r\n"))) {
        text.chop(2);
    }
    // The encoder writes no byte-order mark by default, so a marked script and an unmarked one
    // with the same text hash alike.
    QByteArray hashed = QStringEncoder(QStringConverter::Utf16LE).encode(text);
    char length[4];
    qToLittleEndian<quint32>(static_cast<quint32>(text.size()), length);
    hashed.append(length, 4);
    return QCryptographicHash::hash(hashed, QCryptographicHash::Sha256);
}

// The messageDigest of the SpcIndirectDataContent a code signature signs,
// read with OpenSSL's generic ASN.1 parser: SEQUENCE { data, DigestInfo }.
QByteArray SignedDigestOf(const QByteArray& signatureDer) {
    // The d2i functions move the pointer they are given past what they parsed, so they get this
    // local copy and not the array's own pointer.
    const auto* der = reinterpret_cast<const unsigned char*>(signatureDer.constData());
    const std::unique_ptr<PKCS7, decltype(&PKCS7_free)> p7(d2i_PKCS7(nullptr, &der, signatureDer.size()), &PKCS7_free);
    // The order of these checks matters: the signed member of the union may be read only once the
    // type is known to be signed data, and the content's type only once the content is known to be
    // there.
    if (!p7 || !PKCS7_type_is_signed(p7.get()) || p7->d.sign->contents->d.other == nullptr ||
        p7->d.sign->contents->d.other->type != V_ASN1_SEQUENCE) {
        return {};
    }
    // For a sequence, the ASN1_STRING holds the whole encoding with its tag and length, so it can
    // be handed straight to the sequence parser. The string belongs to p7, which lives to the end
    // of the function.
    const ASN1_STRING* content = p7->d.sign->contents->d.other->value.sequence;
    const unsigned char* at = ASN1_STRING_get0_data(content);
    // Popping with ASN1_TYPE_free releases the elements as well as the stack; freeing the stack
    // alone would leak them.
    const std::unique_ptr<ASN1_SEQUENCE_ANY, void (*)(ASN1_SEQUENCE_ANY*)> fields(
        d2i_ASN1_SEQUENCE_ANY(nullptr, &at, ASN1_STRING_length(content)),
        [](ASN1_SEQUENCE_ANY* sequence) { sk_ASN1_TYPE_pop_free(sequence, ASN1_TYPE_free); });
    if (!fields || sk_ASN1_TYPE_num(fields.get()) != 2 || sk_ASN1_TYPE_value(fields.get(), 1)->type != V_ASN1_SEQUENCE) {
        return {};
    }
    const ASN1_STRING* digestInfo = sk_ASN1_TYPE_value(fields.get(), 1)->value.sequence;
    at = ASN1_STRING_get0_data(digestInfo);
    // An X509_SIG has the same ASN.1 form as a DigestInfo, an algorithm identifier followed by an
    // octet string, so OpenSSL's decoder for it serves here.
    const std::unique_ptr<X509_SIG, decltype(&X509_SIG_free)> sig(
        d2i_X509_SIG(nullptr, &at, ASN1_STRING_length(digestInfo)), &X509_SIG_free);
    if (!sig) {
        return {};
    }
    const X509_ALGOR* algorithm = nullptr;
    const ASN1_OCTET_STRING* digest = nullptr;
    X509_SIG_get0(sig.get(), &algorithm, &digest);
    // X509_SIG_get0 lends pointers into sig, so the digest is copied out before sig is freed on
    // return.
    return QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(digest)), ASN1_STRING_length(digest));
}

// Changes only the lowest bit, so the size stays the same and the byte is sure to differ. An ASCII
// letter stays ASCII: 'O' (0x4F) becomes 'N' (0x4E), which leaves UTF-8 text around it valid and
// makes the digest, not the decoding, the thing that fails.
void Flip(QByteArray& bytes, qsizetype offset) {
    bytes[offset] = static_cast<char>(bytes[offset] ^ 0x01);
}

// The embedded signature's DER, as the backend for fileName finds it in bytes.
QByteArray EmbeddedSignatureOf(const QString& fileName, const QByteArray& bytes) {
    // The backend is chosen anew from the name and the bytes given, so after a change to the file
    // the caller must pass the bytes as they are now.
    const ContentString content = ContentString::FromBytes(bytes);
    return authenticode::FormatFor(fileName, content)->EmbeddedSignature(content);
}

// Where the embedded signature's DER is in a signed file.
qsizetype SignatureOffset(const QString& fileName, const QByteArray& bytes) {
    // The DER is searched for as raw bytes, so this suits the formats that store it as it is. A
    // script holds it in Base64, where the search would give -1; the script cases change the
    // Base64 text instead.
    return bytes.indexOf(EmbeddedSignatureOf(fileName, bytes));
}

// A message of the table with the file's name put in, where it names one.
QString Naming(const QString& message, const QString& fileName) {
    // Messages without a place marker, such as those about a certificate or kNoServiceError, go
    // through unchanged, because QString::arg warns when it finds nothing to replace.
    return message.contains(QLatin1String("%1")) ? message.arg(fileName) : message;
}

// What another program, or the user, does while a file is read.
enum class Meddling { Truncated, Appended, Rewritten, Cancelled };

// What a cancelled work throws from the chunk observer.
struct Cancelled {};

// The inode shows whether a path still names the same file: a write in place keeps it, while a new
// file renamed over the path brings another. A failed stat gives 0.
ino_t InodeOf(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : ino_t{0};
}

}  // namespace

Q_DECLARE_METATYPE(Meddling)

class tst_SignedCode : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once before all the tests, and init and cleanup around each test,
    // or around each row of a test with data. A row therefore starts with an empty work folder but
    // shares the certificates with the others.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void signedHereVerifiesHereAndWithThePeer_data();
    void signedHereVerifiesHereAndWithThePeer();
    void signedByThePeerVerifiesHere_data();
    void signedByThePeerVerifiesHere();
    void peerRemovalGivesBackTheOriginalImage_data();
    void peerRemovalGivesBackTheOriginalImage();
    void checksumIsTheLinkers_data();
    void checksumIsTheLinkers();
    void signedCabinetStillListsAndExtracts();
    void scriptDigestIsTheScriptHosts_data();
    void scriptDigestIsTheScriptHosts();
    void badOrTamperedFileFailsVerification_data();
    void badOrTamperedFileFailsVerification();
    void signingRefusesAndLeavesTheFile_data();
    void signingRefusesAndLeavesTheFile();
    void signerNotUpToRootFailsVerification();
    void signerWithoutCodeSigningUsageFailsVerification();
    void descriptionAndUrlAreInTheSignature();
    void unsetHostWritesNoAddress();
    void signingKeepsTheFilePermissions();
    void progressGoesOnceFromStartToEnd();
    void oneReadWritesWhatTheCopyWrote_data();
    void oneReadWritesWhatTheCopyWrote();
    void fileChangedOrCancelledWhileReadIsLeftAsItWas_data();
    void fileChangedOrCancelledWhileReadIsLeftAsItWas();
    void signerBeforeAnyVerificationIsAnError();

private:
    // The path of a fresh sample in the row's work folder, or an empty string when it could not be
    // made.
    QString Sample(const QString& kind);
    void Sign(const QString& fileName, const testpki::Issued& signer);

    // Must outlive the tests, not just one row: pki_ refers to certificate and key files that the
    // peer tool opens by path, and the folder is deleted with this object.
    std::unique_ptr<QTemporaryDir> pkiFolder_;
    std::unique_ptr<QTemporaryDir> work_;
    Pki pki_;
};

void tst_SignedCode::initTestCase() {
    pkiFolder_ = std::make_unique<QTemporaryDir>(storetest::ScratchFolder() + QStringLiteral("/pki-XXXXXX"));
    // QVERIFY returns from the function on failure, so the certificates are not set up in a folder
    // that could not be made. Qt Test runs no test after a failed initTestCase.
    QVERIFY(pkiFolder_->isValid());
    pki_ = SetUpPki(pkiFolder_->path());
}

void tst_SignedCode::init() {
    work_ = std::make_unique<QTemporaryDir>(storetest::ScratchFolder() + QStringLiteral("/work-XXXXXX"));
    QVERIFY(work_->isValid());
}

void tst_SignedCode::cleanup() {
    // Destroying the QTemporaryDir deletes the folder and all a row left in it, such as peer
    // output and extracted files, so a row that ends early needs no cleanup of its own.
    work_.reset();
}

void tst_SignedCode::cleanupTestCase() {
    SetClock({});
}

// Cannot skip by itself, because QSKIP only returns from the function it stands in. It warns with
// the reason and gives an empty path, and SAMPLE_OR_SKIP does the skipping in the test function.
QString tst_SignedCode::Sample(const QString& kind) {
    QString skipReason;
    const QString path = WriteSample(kind, work_->path(), skipReason);
    if (path.isEmpty()) {
        qWarning("%s", qPrintable(skipReason));
    }
    return path;
}

// Signs the file in place with a new object for each call, always with the same description,
// address and time; the name in the signature is the file's own without its folder. A service
// error leaves as an exception for the QCOMPARE_SERVICE_ERROR around the call to compare.
void tst_SignedCode::Sign(const QString& fileName, const testpki::Issued& signer) {
    const auto code = CoSignedCode::Create();
    code->SetFileName(fileName);
    code->SetDescription(CodeSigningDescription());
    code->SetDescriptionURL(QStringLiteral("http://exemplo.pt/descricao.pdf"));
    code->Sign(TestSigner(signer, kSigningTime, QFileInfo(fileName).fileName()));
}

// Not wrapped in do { } while, because the variable it declares has to stay in scope for the rest
// of the test. It must therefore stand as a statement of its own inside braces, in a function
// returning void, since QSKIP expands to a plain return.
#define SAMPLE_OR_SKIP(variable, kind)                                    \
    const QString variable = Sample(kind);                                \
    if (variable.isEmpty()) {                                             \
        QSKIP("a tool this sample needs is missing (see the warning)");   \
    }

// Goes before the sample is made, so that a row which cannot run without the peer writes no file
// first.
#define PEER_OR_SKIP()                                                    \
    if (!HasTool(kOsslsigncode)) {                                        \
        QSKIP("osslsigncode is not installed");                           \
    }

// With peerReadsIt false the row shows only that this service reads its own signature. The ecKey
// column selects both the signer and how much the file's size may change when it is signed a
// second time.
void tst_SignedCode::signedHereVerifiesHereAndWithThePeer_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("peerReadsIt");
    QTest::addColumn<bool>("ecKey");
    QTest::newRow("PE 32 bits") << "pe32" << true << false;
    QTest::newRow("PE 64 bits") << "pe64" << true << false;
    QTest::newRow("PE 64 bits, chave EC") << "pe64" << true << true;
    QTest::newRow("PE com tamanho fora do alinhamento") << "pe32-odd" << true << false;
    QTest::newRow("PE de vários trechos de leitura") << "pe32-large" << true << false;
    QTest::newRow("PE 32 bits do MinGW") << "pe32-mingw" << true << false;
    QTest::newRow("PE 64 bits do MinGW") << "pe64-mingw" << true << false;
    QTest::newRow("cabinet do gcab") << "cab" << true << false;
    QTest::newRow("catálogo") << "cat" << true << false;
    QTest::newRow("catálogo, chave EC") << "cat" << true << true;
    // No peer tool reads script signatures: the round trip is shown here,
    // the digest in scriptDigestIsTheScriptHosts.
    QTest::newRow("VBScript") << "vbs" << false << false;
    QTest::newRow("VBScript UTF-8 com marca") << "vbs-utf8-bom" << false << false;
    QTest::newRow("VBScript UTF-16LE") << "vbs-utf16le" << false << false;
}

// Goes through signing, verifying here, comparing the signer and the attributes, and verifying
// with the peer, then signs the already signed file and verifies both ways again.
void tst_SignedCode::signedHereVerifiesHereAndWithThePeer() {
    QFETCH(QString, kind);
    QFETCH(bool, peerReadsIt);
    QFETCH(bool, ecKey);
    SAMPLE_OR_SKIP(path, kind);
    const testpki::Issued& who = ecKey ? pki_.ecSigner : pki_.signer;

    QCOMPARE_SERVICE_ERROR([&] { Sign(path, who); }, kNoServiceError);
    const auto code = CoSignedCode::Create();
    code->SetFileName(path);
    QCOMPARE_SERVICE_ERROR([&] { code->Verify(false); }, kNoServiceError);
    const auto signer = code->Signer();
    // Comparing thumbprints ties the signer found to the very certificate that signed, not just to
    // one with the same subject.
    QCOMPARE(signer->Certificate()->Thumbprint(), Certificate::FromDer(who.certificateDer)->Thumbprint());
    const auto attributes = signer->AuthenticatedAttributes();
    // Items count from 1. The count is compared first, so an extra or missing attribute fails here
    // and not as a bad index below.
    QCOMPARE(attributes->Count(), 2);
    QCOMPARE(As<IAttribute>(attributes->Item(1))->Value().toDateTime(), kSigningTime);
    QCOMPARE(As<IAttribute>(attributes->Item(2))->Value().toString(), QFileInfo(path).fileName());

    // A failed QVERIFY2 leaves only this lambda, not the test, so the first call is followed by a
    // look at currentTestFailed. Without the peer, or for a kind it cannot read, the lambda does
    // nothing and the rest of the test still counts.
    const auto peerVerifies = [&] {
        if (!peerReadsIt || !HasTool(kOsslsigncode)) {
            return;
        }
        const ToolRun run = RunTool(kOsslsigncode, {QStringLiteral("verify"), QStringLiteral("-CAfile"), pki_.rootPem,
                                                    QStringLiteral("-in"), path});
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
        QVERIFY2(run.output.contains(QStringLiteral("Number of verified signatures: 1")), qPrintable(run.output));
        // The checksum written is the one the peer computes (it warns
        // when they differ).
        if (kind.startsWith(QLatin1String("pe"))) {
            QVERIFY2(run.output.contains(QStringLiteral("PE checksum")), qPrintable(run.output));
            QVERIFY2(!run.output.contains(QStringLiteral("invalid PE checksum")), qPrintable(run.output));
        }
    };
    peerVerifies();
    if (QTest::currentTestFailed()) {
        return;
    }

    // Signed again: the new signature takes the old one's place (an ECDSA
    // signature's length varies by a byte or two).
    const qsizetype signedSize = QFileInfo(path).size();
    QCOMPARE_SERVICE_ERROR([&] { Sign(path, who); }, kNoServiceError);
    // The other signer's signatures have a fixed length, so the sizes must be equal. With the EC
    // key, one more byte of DER can push the 8-byte alignment of a PE table to the next step: with
    // its 8-byte header, 1496 bytes of DER fill 1504 and 1497 fill 1512, a difference of 8.
    QVERIFY(qAbs(QFileInfo(path).size() - signedSize) <= (ecKey ? 8 : 0));
    // The same object verifies the file a second time, so this also shows that Verify reads the
    // file as it is now and does not answer from its first reading.
    QCOMPARE_SERVICE_ERROR([&] { code->Verify(false); }, kNoServiceError);
    peerVerifies();
}

// Options are given as the peer takes them, apart from marks that the test resolves: those between
// @ signs become files of pki_ or choose the signer, and NEST asks for a second run of the peer.
void tst_SignedCode::signedByThePeerVerifiesHere_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("options");
    const QStringList described{QStringLiteral("-n"), QStringLiteral("Aplicativo Win32"), QStringLiteral("-i"),
                                QStringLiteral("http://exemplo.pt/descricao.pdf")};
    QTest::newRow("PE 32 bits") << "pe32" << described;
    QTest::newRow("PE 64 bits") << "pe64" << described;
    QTest::newRow("PE 64 bits do MinGW") << "pe64-mingw" << QStringList();
    QTest::newRow("cabinet do gcab") << "cab" << described;
    QTest::newRow("catálogo") << "cat" << QStringList();
    // Two certificates in the message (the root beside the signer's).
    QTest::newRow("PE com a cadeia na assinatura") << "pe64" << QStringList{QStringLiteral("-ac"), QStringLiteral("@ROOT@")};
    // The intermediate is in no store: only the signature carries it.
    QTest::newRow("PE com a intermediária na assinatura") << "pe64" << QStringList{QStringLiteral("@CHAINED@")};
    // An RFC 3161 timestamp of another signer in the unsigned attributes.
    QTest::newRow("PE com carimbo de tempo")
        << "pe64" << QStringList{QStringLiteral("-TSA-certs"), QStringLiteral("@TSA@"), QStringLiteral("-TSA-key"),
                                 QStringLiteral("@TSAKEY@"), QStringLiteral("-TSA-time"), QStringLiteral("1931000000")};
    // A second signature nested in the first one's unsigned attributes.
    QTest::newRow("PE com assinatura aninhada") << "pe32" << QStringList{QStringLiteral("NEST")};
}

// The peer signs into a second file, which then takes the sample's path, and the service verifies
// that. Signer and timestamp are compared with what the peer was told to use.
void tst_SignedCode::signedByThePeerVerifiesHere() {
    QFETCH(QString, kind);
    QFETCH(QStringList, options);
    PEER_OR_SKIP();
    SAMPLE_OR_SKIP(path, kind);

    const QString peerSigned = path + QStringLiteral(".assinado");
    // Neither mark is an option of the peer, so both are taken out of the list before it is passed
    // on. QFETCH made a local copy, so the row's data stays as it was.
    const bool nest = options.contains(QStringLiteral("NEST"));
    options.removeAll(QStringLiteral("NEST"));
    const bool chained = options.removeAll(QStringLiteral("@CHAINED@")) > 0;
    // Certificate and key have to change together. The chained file brings the intermediate into
    // the signature, without which the chain could not be built.
    const QString certificates = chained ? pki_.chainedSignerPem : pki_.signerPem;
    const QString key = chained ? pki_.chainedSignerKeyPem : pki_.signerKeyPem;
    options.replaceInStrings(QStringLiteral("@ROOT@"), pki_.rootPem);
    options.replaceInStrings(QStringLiteral("@TSAKEY@"), pki_.timestamperKeyPem);
    options.replaceInStrings(QStringLiteral("@TSA@"), pki_.timestamperPem);
    // The row's options come after the fixed ones and before the file names. Since the QVERIFY2
    // inside returns only from the lambda, the test looks at currentTestFailed before it uses the
    // output.
    const auto sign = [&](const QString& in, const QString& out, QStringList extra) {
        const ToolRun run = RunTool(kOsslsigncode, QStringList{QStringLiteral("sign"), QStringLiteral("-certs"),
                                                               certificates, QStringLiteral("-key"), key,
                                                               QStringLiteral("-h"),
                                                               QStringLiteral("sha256")} +
                                                       extra + QStringList{QStringLiteral("-in"), in,
                                                                           QStringLiteral("-out"), out});
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    };
    sign(path, peerSigned, options);
    if (nest) {
        // The second run reads the first one's output and writes to a file of its own, so input
        // and output are never the same file.
        sign(peerSigned, peerSigned + QStringLiteral("2"), {QStringLiteral("-nest"), QStringLiteral("-h"),
                                                            QStringLiteral("sha512")});
        // QFile::rename does not replace an existing file, so the old one must go first. The same
        // holds for the sample further down.
        QVERIFY(QFile::remove(peerSigned));
        QVERIFY(QFile::rename(peerSigned + QStringLiteral("2"), peerSigned));
    }
    if (QTest::currentTestFailed()) {
        return;
    }
    // Without this check, a peer that left out the timestamp would fail later as a missing one,
    // which would look like a fault of the verification. The certificate is found by its raw DER,
    // which the message carries unchanged.
    if (options.contains(QStringLiteral("-TSA-certs"))) {
        // The timestamp, with its signer's certificate, is really in the file.
        QVERIFY(ReadRequired(peerSigned).contains(pki_.timestamper.certificateDer));
    }
    // The backend goes by the extension: the peer's output gets the sample's name.
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(peerSigned, path));

    const auto code = CoSignedCode::Create();
    code->SetFileName(path);
    QCOMPARE_SERVICE_ERROR([&] { code->Verify(false); }, kNoServiceError);
    QCOMPARE(code->Signer()->Certificate()->Thumbprint(),
             Certificate::FromDer((chained ? pki_.chainedSigner : pki_.signer).certificateDer)->Thumbprint());
    const auto timestamp = code->Signer()->Timestamp();
    // Holds both ways: the rows without a timestamp must give none, and the row with one must give
    // it.
    QCOMPARE(static_cast<bool>(timestamp), options.contains(QStringLiteral("-TSA-certs")));
    if (timestamp) {
        // The time osslsigncode was told to stamp, by the authority it signed as.
        QCOMPARE(timestamp->Time(), QDateTime::fromSecsSinceEpoch(1931000000, Qt::UTC));
        QCOMPARE(timestamp->AuthorityName(), QStringLiteral("Carimbo de Tempo"));
        QVERIFY2(timestamp->IsTrusted(), qPrintable(timestamp->Problem()));
    }
}

void tst_SignedCode::peerRemovalGivesBackTheOriginalImage_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("PE 32 bits do MinGW") << "pe32-mingw";
    QTest::newRow("PE 64 bits do MinGW") << "pe64-mingw";
    QTest::newRow("PE 32 bits") << "pe32";
    QTest::newRow("PE 64 bits") << "pe64";
    QTest::newRow("PE de vários trechos de leitura") << "pe32-large";
}

// Signs an image, lets the peer remove the signature and compares every byte with the image before
// signing. This shows that signing changed nothing but the checksum, the table's directory entry
// and what follows the image.
void tst_SignedCode::peerRemovalGivesBackTheOriginalImage() {
    QFETCH(QString, kind);
    PEER_OR_SKIP();
    SAMPLE_OR_SKIP(path, kind);
    QByteArray original = ReadRequired(path);
    if (!kind.endsWith(QLatin1String("mingw"))) {
        // The peer gives back the zeros that align the table, which the
        // digest covers as the image's: an image that ends off the 8-byte
        // boundary gets them first.
        original.append(QByteArray((8 - original.size() % 8) % 8, '\0'));
        // The peer writes a checksum when it removes a signature; the
        // writer's images start with none, so give them the right one first.
        const PeFields fields = FieldsOf(original);
        authenticode::PeChecksum checksum;
        // PeChecksum takes bare bytes and is not told where the checksum field is, so the field
        // must be zero while it is fed. That is so here, because these images start without a
        // checksum.
        checksum.Add(original);
        Set32(original, fields.checksum, checksum.Value());
        WriteAll(path, original);
    }

    QCOMPARE_SERVICE_ERROR([&] { Sign(path, pki_.signer); }, kNoServiceError);
    // Shows that signing really changed the file; otherwise a signing that did nothing would pass
    // the last comparison too.
    QVERIFY(ReadRequired(path) != original);
    const QString removed = path + QStringLiteral(".sem-assinatura");
    const ToolRun run = RunTool(kOsslsigncode, {QStringLiteral("remove-signature"), QStringLiteral("-in"), path,
                                                QStringLiteral("-out"), removed});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QVERIFY(ReadRequired(removed) == original);
}

void tst_SignedCode::checksumIsTheLinkers_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("PE 32 bits do MinGW") << "pe32-mingw";
    QTest::newRow("PE 64 bits do MinGW") << "pe64-mingw";
}

// The linker's own value is the reference: it is saved, the field is zeroed, and the sum over the
// whole image must come back to it.
void tst_SignedCode::checksumIsTheLinkers() {
    QFETCH(QString, kind);
    SAMPLE_OR_SKIP(path, kind);
    QByteArray image = ReadRequired(path);
    const PeFields fields = FieldsOf(image);
    const quint32 linkers = Get32(image, fields.checksum);
    // A linker may leave the checksum empty, and comparing with 0 would prove nothing about the
    // algorithm.
    QVERIFY(linkers != 0);
    Set32(image, fields.checksum, 0);
    // Fed in odd pieces: a run may end in the middle of a word.
    authenticode::PeChecksum checksum;
    // The pieces end at offsets 3 and 1003, both odd, so the sum's 16-bit words are split across
    // calls twice. An implementation that padded each piece by itself would give another value
    // here.
    checksum.Add(QByteArrayView(image).first(3));
    checksum.Add(QByteArrayView(image).sliced(3, 1000));
    checksum.Add(QByteArrayView(image).sliced(1003));
    QCOMPARE(checksum.Value(), linkers);
}

// The signature needs a reserved area in the cabinet's header, which moves everything behind it.
// Listing and extracting with another program shows that the offsets inside were moved along and
// the data is unharmed.
void tst_SignedCode::signedCabinetStillListsAndExtracts() {
    SAMPLE_OR_SKIP(path, QStringLiteral("cab"));
    QCOMPARE_SERVICE_ERROR([&] { Sign(path, pki_.signer); }, kNoServiceError);
    const ToolRun list = RunTool(QStringLiteral("gcab"), {QStringLiteral("-t"), path});
    QCOMPARE(list.exitCode, 0);
    QVERIFY2(list.output.contains(QStringLiteral("leia-me.txt")) && list.output.contains(QStringLiteral("dados.bin")),
             qPrintable(list.output));
    const QString folder = work_->filePath(QStringLiteral("extraido"));
    QVERIFY(QDir().mkpath(folder));
    const ToolRun extract = RunTool(QStringLiteral("gcab"), {QStringLiteral("-x"), QStringLiteral("-C"), folder, path});
    QVERIFY2(extract.exitCode == 0, qPrintable(extract.output));
    QCOMPARE(ReadRequired(folder + QStringLiteral("/leia-me.txt")), QByteArray("Chancela: leia-me\n"));
    QCOMPARE(ReadRequired(folder + QStringLiteral("/dados.bin")), QByteArray("0123456789abcdef0123456789abcdef\n"));
}

// The rows vary the encoding and the way the script ends, because the end decides whether signing
// has to add a CR LF before the block. The utf16 column tells the test how to decode the block
// that comes back.
void tst_SignedCode::scriptDigestIsTheScriptHosts_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("utf16");  // the block is written in UTF-16LE too

    const auto utf16le = [](const QString& text) {
        // The mark is put in by hand because the encoder leaves it out by default, and without it
        // the script would be taken for one byte per character.
        return QByteArray("\xFF\xFE") + QStringEncoder(QStringConverter::Utf16LE).encode(text);
    };
    QTest::newRow("ASCII") << QByteArray("Option Explicit\r\nWScript.Echo \"Ola\"\r\n") << false;
    QTest::newRow("ASCII sem fim de linha no fim") << QByteArray("WScript.Echo 1") << false;
    QTest::newRow("ASCII com fins de linha LF") << QByteArray("WScript.Echo 1\nWScript.Echo 2\n") << false;
    // The smallest input: no text to hash, only a length of zero, and the file becomes a CR LF
    // followed by the block.
    QTest::newRow("script vazio") << QByteArray() << false;
    // é, ç, ã, õ, í: one byte each, the same in Windows-1252 and Latin-1.
    QTest::newRow("Windows-1252 com acentos")
        << QStringLiteral("' Saudação\r\nMsgBox \"Olá, José! Você está aí? Até já, Conceição.\"\r\n").toLatin1()
        << false;
    // A character outside the BMP is two UTF-16 code units: the length
    // counts units, not characters.
    QTest::newRow("UTF-8 com marca")
        << QByteArray("\xEF\xBB\xBF") +
               QStringLiteral("' Atenção: \U0001D11E\r\nMsgBox \"Olá, mundo\"\r\n").toUtf8()
        << false;
    QTest::newRow("UTF-8 com marca, sem fim de linha no fim")
        << QByteArray("\xEF\xBB\xBF") + QStringLiteral("MsgBox \"Pé\"").toUtf8() << false;
    QTest::newRow("UTF-16LE") << utf16le(QStringLiteral("' Coração \U0001D11E\r\nMsgBox \"Olá\"\r\n")) << true;
    QTest::newRow("UTF-16LE sem fim de linha no fim") << utf16le(QStringLiteral("MsgBox \"Ação\"")) << true;
}

// Compares the digest inside the signature with the one ScriptHostDigest works out from the
// unsigned script, and checks the block's layout line by line on the way there.
void tst_SignedCode::scriptDigestIsTheScriptHosts() {
    QFETCH(QByteArray, script);
    QFETCH(bool, utf16);
    const QString path = work_->filePath(QStringLiteral("script.vbs"));
    WriteAll(path, script);
    const QByteArray expected = ScriptHostDigest(script);
    // The length is given for the UTF-16 pattern because it contains NUL bytes, at which a plain C
    // string would end. Without its last byte the pattern would not match the end of the script.
    const bool endsWithLineEnd = utf16 ? script.endsWith(QByteArray("\r\0\n\0", 4)) : script.endsWith("\r\n");

    // Signed twice: the second signature, by another signer, takes the
    // first one's place.
    for (const testpki::Issued* who : {&pki_.signer, &pki_.ecSigner}) {
        QCOMPARE_SERVICE_ERROR([&] { Sign(path, *who); }, kNoServiceError);
        const QByteArray bytes = ReadRequired(path);

        // The script's bytes as they were, then the block on a line of its
        // own, in the script's encoding, CR LF after every line.
        QVERIFY(bytes.startsWith(script));
        // The startsWith check above comes first, since sliced needs the file to be at least as
        // long as the script.
        const QByteArray blockBytes = bytes.sliced(script.size());
        const QString block = QStringDecoder(utf16 ? QStringConverter::Utf16LE : QStringConverter::Latin1)
                                  .decode(blockBytes);
        // A decoder replaces bytes it cannot read without stopping. Encoding the text again and
        // comparing shows that nothing was replaced, so the checks on the text below hold for the
        // bytes too.
        QCOMPARE(QStringEncoder(utf16 ? QStringConverter::Utf16LE : QStringConverter::Latin1).encode(block),
                 blockBytes);
        QStringList lines = block.split(QStringLiteral("\r\n"));
        // The block ends with CR LF, so splitting leaves one empty string at the end. If the last
        // line end were missing, this would be the End line instead.
        QCOMPARE(lines.takeLast(), QString());
        // A script that ends in CR LF has its own line end before the block. Any other script,
        // including one ending in a lone LF, gets a CR LF added, which shows as an empty first
        // line here.
        if (!endsWithLineEnd) {
            QCOMPARE(lines.takeFirst(), QString());
        }
        QCOMPARE(lines.takeFirst(), QStringLiteral("'' SIG '' Begin signature block"));
        QCOMPARE(lines.takeLast(), QStringLiteral("'' SIG '' End signature block"));
        QByteArray base64;
        for (const QString& line : lines) {
            // The prefix takes 10 characters and the Base64 at most 44, which is 33 bytes of the
            // signature on a line.
            QVERIFY2(line.startsWith(QLatin1String("'' SIG '' ")) && line.size() <= 10 + 44, qPrintable(line));
            base64 += line.sliced(10).toLatin1();
        }
        const QByteArray signature = QByteArray::fromBase64(base64);
        // Decoding the lines here by simple means and comparing with the backend's result checks
        // the backend's own reading of the block.
        QCOMPARE(signature, EmbeddedSignatureOf(path, bytes));

        // Compared as hex so that a failure prints readable digests.
        QCOMPARE(SignedDigestOf(signature).toHex(), expected.toHex());

        const auto code = CoSignedCode::Create();
        code->SetFileName(path);
        QCOMPARE_SERVICE_ERROR([&] { code->Verify(false); }, kNoServiceError);
        QCOMPARE(code->Signer()->Certificate()->Thumbprint(), Certificate::FromDer(who->certificateDer)->Thumbprint());
    }
}

// The change column names a branch of the test that edits the signed bytes, and message is the
// exact text expected. A row with kNoServiceError must still verify after its change.
void tst_SignedCode::badOrTamperedFileFailsVerification_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");  // %1: the file

    const QString kAltered = QStringLiteral("O conteúdo de \"%1\" foi alterado depois de assinado: o resumo não confere.");
    const QString kBadSignature = QStringLiteral("A assinatura de \"%1\" não é válida para o certificado do signatário.");
    const QString kPastTheEnd = QStringLiteral("A tabela de certificados de \"%1\" passa do fim do arquivo.");

    QTest::newRow("PE: um byte do código") << "pe64" << "code" << kAltered;
    QTest::newRow("PE 32: um byte do código") << "pe32" << "code" << kAltered;
    QTest::newRow("PE: um byte da assinatura") << "pe64" << "signature" << kBadSignature;
    QTest::newRow("PE: truncado") << "pe64" << "truncate" << kPastTheEnd;
    QTest::newRow("PE: tabela além do fim") << "pe64" << "table past the end" << kPastTheEnd;
    QTest::newRow("PE: bytes depois da assinatura na entrada")
        << "pe64" << "trailing in entry"
        << QStringLiteral("A tabela de certificados de \"%1\" tem bytes depois da assinatura.");
    QTest::newRow("PE: bytes depois da tabela")
        << "pe32" << "after the table" << QStringLiteral("Há bytes depois da tabela de certificados de \"%1\".");
    QTest::newRow("PE: entrada com tamanho que não confere")
        << "pe64" << "entry length"
        << QStringLiteral("A tabela de certificados de \"%1\" tem uma entrada cujo tamanho não confere.");
    QTest::newRow("PE: posição sem tamanho")
        << "pe64" << "table size zero"
        << QStringLiteral("A entrada da tabela de certificados de \"%1\" está danificada: a posição e o tamanho não conferem.");
    // The checksum is not part of the digest: a wrong one alone is no failure.
    QTest::newRow("PE: soma de verificação errada") << "pe64" << "checksum" << kNoServiceError;
    // Real tables may hold other entries before the signature's.
    QTest::newRow("PE: tabela com duas entradas") << "pe64" << "two entries" << kNoServiceError;
    QTest::newRow("PE: não assinado") << "pe32" << "unsigned" << QStringLiteral("O arquivo \"%1\" não está assinado.");
    QTest::newRow("PE: não é uma imagem PE")
        << "pe32" << "not its kind" << QStringLiteral("O arquivo \"%1\" não é uma imagem PE.");

    QTest::newRow("cabinet: um byte dos dados") << "cab" << "code" << kAltered;
    QTest::newRow("cabinet: um byte da assinatura") << "cab" << "signature" << kBadSignature;
    QTest::newRow("cabinet: truncado")
        << "cab" << "truncate" << QStringLiteral("A assinatura de \"%1\" passa do fim do arquivo.");
    QTest::newRow("cabinet: bytes depois da assinatura")
        << "cab" << "trailing in entry" << QStringLiteral("Há bytes depois da assinatura de \"%1\".");

    QTest::newRow("catálogo: um byte da lista")
        << "cat" << "code" << QStringLiteral("A assinatura de \"%1\" não confere com o conteúdo assinado.");
    QTest::newRow("catálogo: um byte da assinatura") << "cat" << "signature" << kBadSignature;
    QTest::newRow("catálogo: truncado") << "cat" << "truncate" << QStringLiteral("O catálogo \"%1\" está danificado.");
    QTest::newRow("catálogo: não assinado") << "cat" << "unsigned" << QStringLiteral("O arquivo \"%1\" não está assinado.");

    QTest::newRow("VBScript: um byte do script") << "vbs" << "code" << kAltered;
    QTest::newRow("VBScript: um caractere da assinatura") << "vbs" << "signature" << kBadSignature;
    QTest::newRow("VBScript: sem a linha final")
        << "vbs" << "truncate" << QStringLiteral("O bloco de assinatura de \"%1\" não tem a linha final.");
    QTest::newRow("VBScript: texto depois do bloco")
        << "vbs" << "after the table" << QStringLiteral("Há texto depois do bloco de assinatura de \"%1\".");
    QTest::newRow("VBScript: não assinado") << "vbs" << "unsigned" << QStringLiteral("O arquivo \"%1\" não está assinado.");
    QTest::newRow("VBScript UTF-16LE: um caractere do script") << "vbs-utf16le" << "code" << kAltered;
    QTest::newRow("VBScript UTF-8: um caractere do script") << "vbs-utf8-bom" << "code" << kAltered;
    QTest::newRow("PE: 0xFFFF seções")
        << "pe64" << "sections 0xFFFF"
        << QStringLiteral("A imagem PE \"%1\" está danificada: o cabeçalho diz ter 65535 seções, e o formato permite "
                          "no máximo 96.");
}

// Signs the sample unless the row says unsigned, edits the bytes in memory, writes them back and
// verifies. Edits that aim at one check keep the other sizes in agreement, so that the message
// belongs to the fault meant.
void tst_SignedCode::badOrTamperedFileFailsVerification() {
    QFETCH(QString, kind);
    QFETCH(QString, change);
    QFETCH(QString, message);
    SAMPLE_OR_SKIP(path, kind);
    if (change != QLatin1String("unsigned")) {
        QCOMPARE_SERVICE_ERROR([&] { Sign(path, pki_.signer); }, kNoServiceError);
    }
    QByteArray bytes = ReadRequired(path);

    if (change == QLatin1String("code")) {
        // Inside what the digest covers, away from the signature.
        const qsizetype offset = kind == QLatin1String("cat") ? bytes.indexOf(QByteArray::fromHex("A1B2C3D4"))
                                 : kind == QLatin1String("cab") ? qsizetype{Get32(bytes, 8)} - 2
                                                                : qsizetype{0x210};
        // Byte 30 lies in the script's text in each of the encodings. In UTF-16LE, after the
        // 2-byte mark, it is the low byte of the code unit at index 14, so the flip gives another
        // character and not a broken one.
        Flip(bytes, kind.startsWith(QLatin1String("vbs")) ? 30 : offset);
    } else if (change == QLatin1String("signature")) {
        if (kind == QLatin1String("vbs")) {
            // A Base64 character of the last full line: the signature value's end.
            const qsizetype end = bytes.lastIndexOf("'' SIG '' End");
            // Searching from end - 1 keeps the End line itself, which starts with the same prefix,
            // from being found; the match is the last Base64 line.
            const qsizetype line = bytes.lastIndexOf("'' SIG '' ", end - 1);
            const qsizetype at = line + 12;
            // The 12 steps over the 10-character prefix and two Base64 characters. Writing 'A' or
            // 'B' keeps the text valid Base64, so the block still decodes and the signature is
            // what fails.
            bytes[at] = bytes[at] == 'A' ? 'B' : 'A';
        } else {
            // The last byte of the DER: the signature value.
            const QByteArray signature = EmbeddedSignatureOf(path, bytes);
            Flip(bytes, SignatureOffset(path, bytes) + signature.size() - 1);
        }
    } else if (change == QLatin1String("truncate")) {
        // A script's End line takes 31 bytes with its CR LF. Taking 20 away leaves "'' SIG '' E",
        // which is no longer the closing line, while the Base64 lines before it stay whole.
        bytes.chop(kind == QLatin1String("vbs") ? 20 : 100);
    } else if (change == QLatin1String("table past the end")) {
        const PeFields fields = FieldsOf(bytes);
        // The second half of the directory entry is the table's size. Raised by 16 with no bytes
        // added, it makes the table end 16 bytes after the file does.
        Set32(bytes, fields.directory + 4, Get32(bytes, fields.directory + 4) + 16);
    } else if (change == QLatin1String("trailing in entry")) {
        if (kind == QLatin1String("cab")) {
            // The cabinet's signature length grows by the 16 bytes appended below, so the declared
            // length still matches the file and only the bytes after the DER are wrong.
            Set32(bytes, 48, Get32(bytes, 48) + 16);
        } else {
            const PeFields fields = FieldsOf(bytes);
            // For the security entry the directory holds a file offset, not a memory address as
            // for the others, so it can be used directly as an index into the bytes.
            const quint32 table = Get32(bytes, fields.directory);
            // The entry's own length, the directory's size and the file all grow by the same 16
            // bytes. If one were left behind, a size check would fail first with another message.
            Set32(bytes, table, Get32(bytes, table) + 16);
            Set32(bytes, fields.directory + 4, Get32(bytes, fields.directory + 4) + 16);
        }
        bytes.append(QByteArray(16, 'A'));
    } else if (change == QLatin1String("after the table")) {
        // The declared sizes stay as they are, so the new bytes lie outside the table, unlike the
        // case before, where they are counted as part of it.
        bytes.append(kind == QLatin1String("vbs") ? QByteArray("MsgBox 1\r\n") : QByteArray(8, '\x90'));
    } else if (change == QLatin1String("entry length")) {
        // An entry starts with an 8-byte header that its length counts, so a length of 4 cannot be
        // right.
        Set32(bytes, Get32(bytes, FieldsOf(bytes).directory), 4);
    } else if (change == QLatin1String("table size zero")) {
        // Only the size is cleared. With the position cleared too, the entry would be that of an
        // unsigned image, which gives a different message.
        Set32(bytes, FieldsOf(bytes).directory + 4, 0);
    } else if (change == QLatin1String("two entries")) {
        // An X.509 certificate entry (type 1) of 16 bytes ahead of the signature.
        const PeFields fields = FieldsOf(bytes);
        const quint32 table = Get32(bytes, fields.directory);
        QByteArray other(16, '\x5A');
        Set32(other, 0, 16);
        // Revision 2.0, then the type; with the length before them they make up the entry's 8-byte
        // header, and the other 8 bytes are filler. A length of 16 is already a multiple of 8, so
        // the signature's entry stays aligned.
        qToLittleEndian<quint16>(0x0200, other.data() + 4);
        qToLittleEndian<quint16>(0x0001, other.data() + 6);
        // The new entry takes the old table position, so the directory's offset stays right and
        // only its size grows. The table and its directory entry are outside the digest, which is
        // why the signature still verifies.
        bytes.insert(table, other);
        Set32(bytes, fields.directory + 4, Get32(bytes, fields.directory + 4) + 16);
    } else if (change == QLatin1String("checksum")) {
        const qsizetype checksum = FieldsOf(bytes).checksum;
        // An exclusive or with a nonzero value always gives a different checksum, whatever the
        // right one is.
        Set32(bytes, checksum, Get32(bytes, checksum) ^ 0x5A5A);
    } else if (change == QLatin1String("not its kind")) {
        bytes = "Isto é texto, não um programa.\n";
    } else if (change == QLatin1String("sections 0xFFFF")) {
        Set16(bytes, FieldsOf(bytes).sectionCount, 0xFFFF);
    }
    WriteAll(path, bytes);

    const auto code = CoSignedCode::Create();
    code->SetFileName(path);
    QCOMPARE_SERVICE_ERROR([&] { code->Verify(false); }, Naming(message, path));
    // Verification must not write to the file, whether it succeeds or fails.
    QVERIFY(ReadRequired(path) == bytes);
}

// An empty change leaves the sample as it is, so that the signer's certificate is the reason for
// the refusal. The other rows use the good signer and a damaged file.
void tst_SignedCode::signingRefusesAndLeavesTheFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("signer");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");  // %1: the file

    QTest::newRow("certificado sem chave privada")
        << "pe64" << "keyless" << ""
        << QStringLiteral("O certificado \"Sem Chave\" não pode assinar código: não há chave privada para ele.");
    QTest::newRow("uso da chave sem assinatura digital")
        << "cab" << "encipherment" << ""
        << QStringLiteral("O certificado \"Só Cifra\" não pode assinar código: o uso da chave não permite "
                          "assinatura digital.");
    QTest::newRow("uso estendido sem assinatura de código")
        << "vbs" << "serverAuth" << ""
        << QStringLiteral("O certificado \"Servidor\" não pode assinar código: o uso estendido da chave não "
                          "inclui assinatura de código.");
    QTest::newRow("texto com nome de exe")
        << "pe32" << "signer" << "not its kind" << QStringLiteral("O arquivo \"%1\" não é uma imagem PE.");
    // A damaged signature area is refused, not overwritten.
    QTest::newRow("PE com tabela além do fim")
        << "pe32" << "signer" << "table past the end"
        << QStringLiteral("A tabela de certificados de \"%1\" passa do fim do arquivo.");
    QTest::newRow("PE sem cabeçalho opcional conhecido")
        << "pe64" << "signer" << "magic"
        << QStringLiteral("A imagem PE \"%1\" não tem um cabeçalho opcional de 32 nem de 64 bits.");
    QTest::newRow("cabinet com outra área reservada")
        << "cab" << "signer" << "foreign reserve"
        << QStringLiteral("O arquivo cabinet \"%1\" tem uma área reservada que não é a de uma assinatura.");
    QTest::newRow("catálogo sem lista de confiança")
        << "cat" << "signer" << "not a trust list"
        << QStringLiteral("O catálogo \"%1\" não contém uma lista de confiança de certificados.");

    // Headers no image can have: refused as damaged, not signed.
    const QString kDamaged = QStringLiteral("A imagem PE \"%1\" está danificada: ");
    // 65535 is the largest count the field can hold. The row with 97 is the first value over the
    // limit of 96, and the one with 90 is within the limit but asks for 90 headers of 40 bytes,
    // 3600 in all, more than the file has room for.
    QTest::newRow("PE com 0xFFFF seções")
        << "pe32" << "signer" << "sections 0xFFFF"
        << kDamaged + QStringLiteral("o cabeçalho diz ter 65535 seções, e o formato permite no máximo 96.");
    QTest::newRow("PE com 97 seções")
        << "pe64" << "signer" << "sections 97"
        << kDamaged + QStringLiteral("o cabeçalho diz ter 97 seções, e o formato permite no máximo 96.");
    QTest::newRow("PE com 0xFFFFFFFF diretórios de dados")
        << "pe32" << "signer" << "directories 0xFFFFFFFF"
        << kDamaged + QStringLiteral("o cabeçalho opcional diz ter 4294967295 diretórios de dados, e o formato "
                                     "permite no máximo 16.");
    QTest::newRow("PE 64 com 0xFFFFFFFF diretórios de dados")
        << "pe64" << "signer" << "directories 0xFFFFFFFF"
        << kDamaged + QStringLiteral("o cabeçalho opcional diz ter 4294967295 diretórios de dados, e o formato "
                                     "permite no máximo 16.");
    QTest::newRow("PE com diretórios além do cabeçalho opcional")
        << "pe32" << "signer" << "short optional header"
        << kDamaged + QStringLiteral("os 16 diretórios de dados não cabem no cabeçalho opcional.");
    QTest::newRow("PE com a tabela de seções truncada")
        << "pe32" << "signer" << "truncated section table"
        << QStringLiteral("A imagem PE \"%1\" está truncada: a tabela de seções passa do fim do arquivo.");
    QTest::newRow("PE com mais seções do que o arquivo tem")
        << "pe64" << "signer" << "sections 90"
        << QStringLiteral("A imagem PE \"%1\" está truncada: a tabela de seções passa do fim do arquivo.");
    QTest::newRow("PE com uma seção truncada")
        << "pe64" << "signer" << "truncated section"
        << QStringLiteral("A imagem PE \"%1\" está truncada: os dados da seção 1 passam do fim do arquivo.");
    QTest::newRow("PE com uma seção além do fim")
        << "pe32" << "signer" << "section past the end"
        << QStringLiteral("A imagem PE \"%1\" está truncada: os dados da seção 1 passam do fim do arquivo.");

    // Text that is not what its byte-order mark says, and a block that is
    // not on a line of its own after a CR LF.
    QTest::newRow("VBScript UTF-16LE com um byte a mais")
        << "vbs-utf16le" << "signer" << "odd byte"
        << QStringLiteral("O script UTF-16 \"%1\" está truncado: tem um número ímpar de bytes.");
    QTest::newRow("VBScript com marca de UTF-8 e bytes que não são UTF-8")
        << "vbs-utf8-bom" << "signer" << "not utf-8"
        << QStringLiteral("O script \"%1\" começa com a marca de UTF-8, mas o texto dele não é UTF-8 válido.");
    QTest::newRow("VBScript UTF-8 truncado no meio de um caractere")
        << "vbs-utf8-bom" << "signer" << "cut character"
        << QStringLiteral("O script \"%1\" começa com a marca de UTF-8, mas o texto dele não é UTF-8 válido.");
    QTest::newRow("VBScript com o bloco depois de LF")
        << "vbs" << "signer" << "block after LF"
        << QStringLiteral("O bloco de assinatura de \"%1\" está danificado: a linha que o abre não vem depois de um "
                          "fim de linha CR LF.");
    QTest::newRow("VBScript UTF-16LE com NUL")
        << "vbs-utf16le" << "signer" << "NUL character"
        << QStringLiteral("O arquivo \"%1\" não é um script VBScript.");
}

// Edits the unsigned sample, tries to sign it and expects both the exact message and a file with
// the same bytes as before the attempt.
void tst_SignedCode::signingRefusesAndLeavesTheFile() {
    QFETCH(QString, kind);
    QFETCH(QString, signer);
    QFETCH(QString, change);
    QFETCH(QString, message);
    SAMPLE_OR_SKIP(path, kind);
    QByteArray bytes = ReadRequired(path);
    if (change == QLatin1String("not its kind")) {
        bytes = "Isto é texto, não um programa.\n";
    } else if (change == QLatin1String("table past the end")) {
        const PeFields fields = FieldsOf(bytes);
        // The table is said to start 8 bytes before the end and to be 64 long, so it passes the
        // end by 56 bytes, while its start is still inside the file.
        Set32(bytes, fields.directory, static_cast<quint32>(bytes.size() - 8));
        Set32(bytes, fields.directory + 4, 64);
    } else if (change == QLatin1String("magic")) {
        // The checksum lies 64 bytes into the optional header, so subtracting 64 gives the
        // header's start, where the magic is. The new value is neither the 32-bit nor the 64-bit
        // one.
        qToLittleEndian<quint16>(0x107, bytes.data() + FieldsOf(bytes).checksum - 64);
    } else if (change == QLatin1String("foreign reserve")) {
        // A reserved area of 4 bytes, of some other program.
        QByteArray reserved = bytes.first(36);
        qToLittleEndian<quint16>(qFromLittleEndian<quint16>(reserved.constData() + 30) | 4, reserved.data() + 30);
        reserved.append(QByteArray::fromHex("04000000") + QByteArray("XYZW"));
        bytes = reserved + bytes.sliced(36);
    } else if (change == QLatin1String("not a trust list")) {
        // The content type becomes 1.3.6.1.4.1.311.10.2, which is no trust list.
        bytes.replace(QByteArray::fromHex("06092B0601040182370A01"), QByteArray::fromHex("06092B0601040182370A02"));
    } else if (change.startsWith(QLatin1String("sections "))) {
        // The number is taken from the change's own name: "sections 97" gives 97 after the 9
        // characters of the prefix. toUInt reads decimal here, so the hexadecimal one is handled
        // apart.
        const bool hex = change.endsWith(QLatin1String("0xFFFF"));
        Set16(bytes, FieldsOf(bytes).sectionCount, hex ? 0xFFFF : static_cast<quint16>(change.sliced(9).toUInt()));
    } else if (change == QLatin1String("directories 0xFFFFFFFF")) {
        Set32(bytes, FieldsOf(bytes).directoryCount, 0xFFFFFFFFu);
    } else if (change == QLatin1String("short optional header")) {
        // Room for 8 of the 16 directories the header says it has.
        const PeFields fields = FieldsOf(bytes);
        // The directories start 4 bytes after their count, and the optional header starts 4 bytes
        // after its size field. For a 32-bit image this gives 96 + 64 = 160, where all 16
        // directories need 224.
        Set16(bytes, fields.optionalSize, static_cast<quint16>(fields.directoryCount + 4 + 8 * 8 - (fields.optionalSize + 4)));
    } else if (change == QLatin1String("truncated section table")) {
        // A section header takes 40 bytes, so the file ends halfway through the first one.
        bytes.truncate(FieldsOf(bytes).sectionTable + 20);
    } else if (change == QLatin1String("truncated section")) {
        bytes.chop(0x100);
    } else if (change == QLatin1String("section past the end")) {
        // The raw data's position moved past the end of the file.
        Set32(bytes, FieldsOf(bytes).sectionTable + 20, static_cast<quint32>(bytes.size()));
    } else if (change == QLatin1String("odd byte")) {
        bytes.append('\x20');
    } else if (change == QLatin1String("not utf-8")) {
        // 0xC3 opens a two-byte character, but 0x28 is an ordinary "(" and cannot continue it.
        bytes.replace("Option", "Opti\xC3\x28n");
    } else if (change == QLatin1String("cut character")) {
        // These are the first two bytes of a three-byte character, so the text ends before the
        // character does.
        bytes.append("MsgBox \"\xE2\x82");
    } else if (change == QLatin1String("block after LF")) {
        // Signed by a program that writes the block after the script's own
        // LF line end.
        bytes.chop(2);
        bytes.append("\n'' SIG '' Begin signature block\r\n'' SIG '' MAMCAQE=\r\n'' SIG '' End signature block\r\n");
    } else if (change == QLatin1String("NUL character")) {
        // Two zero bytes are one NUL character in UTF-16LE. The count of bytes stays even, so the
        // check for an odd count does not answer first.
        bytes.append(QByteArray("\0\0", 2));
    }
    WriteAll(path, bytes);
    const testpki::Issued& who = signer == QLatin1String("keyless")        ? pki_.keyless
                                 : signer == QLatin1String("encipherment") ? pki_.encipherment
                                 : signer == QLatin1String("serverAuth")   ? pki_.serverAuth
                                                                           : pki_.signer;
    QCOMPARE_SERVICE_ERROR([&] { Sign(path, who); }, Naming(message, path));
    QVERIFY(ReadRequired(path) == bytes);
}

void tst_SignedCode::signerNotUpToRootFailsVerification() {
    SAMPLE_OR_SKIP(path, QStringLiteral("pe64"));
    // Signed with a certificate whose root is not in "Root": the signature
    // itself is good, the chain is not.
    QCOMPARE_SERVICE_ERROR([&] { Sign(path, pki_.foreignSigner); }, kNoServiceError);
    const auto code = CoSignedCode::Create();
    code->SetFileName(path);
    QCOMPARE_SERVICE_ERROR([&] { code->Verify(false); },
                           QStringLiteral("O certificado do signatário de \"%1\" não é confiável: Cadeia parcial.")
                               .arg(path));
    // A failed verification leaves no signer to ask for; the message is the same as for an object
    // that never verified anything.
    QCOMPARE_SERVICE_ERROR([&] { code->Signer(); }, QStringLiteral("Nenhuma assinatura de código foi verificada."));
}

void tst_SignedCode::signerWithoutCodeSigningUsageFailsVerification() {
    PEER_OR_SKIP();
    SAMPLE_OR_SKIP(path, QStringLiteral("pe32"));
    // The peer signs with a server certificate, which this service refuses
    // to do; a careful verifier refuses the result too.
    const QString peerSigned = path + QStringLiteral(".assinado");
    const ToolRun run = RunTool(kOsslsigncode, {QStringLiteral("sign"), QStringLiteral("-certs"), pki_.serverAuthPem,
                                                QStringLiteral("-key"), pki_.serverAuthKeyPem, QStringLiteral("-h"),
                                                QStringLiteral("sha256"), QStringLiteral("-in"), path,
                                                QStringLiteral("-out"), peerSigned});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(peerSigned, path));
    const auto code = CoSignedCode::Create();
    code->SetFileName(path);
    QCOMPARE_SERVICE_ERROR([&] { code->Verify(false); },
                           QStringLiteral("O certificado do signatário de \"%1\" não pode assinar código: o uso "
                                          "estendido da chave não inclui assinatura de código.")
                               .arg(path));
}

// The three texts are stored in different ways: the description as big-endian UTF-16, the address
// as plain ASCII and the file name as UTF-8. Each is searched for in that form.
void tst_SignedCode::descriptionAndUrlAreInTheSignature() {
    SAMPLE_OR_SKIP(path, QStringLiteral("pe32"));
    QCOMPARE_SERVICE_ERROR([&] { Sign(path, pki_.signer); }, kNoServiceError);
    const QByteArray bytes = ReadRequired(path);
    const QByteArray signature = EmbeddedSignatureOf(path, bytes);
    QVERIFY(signature.contains(Utf16Be(QStringLiteral("Aplicativo Win32"))));
    QVERIFY(signature.contains("http://exemplo.pt/descricao.pdf"));
    QVERIFY(signature.contains(QFileInfo(path).fileName().toUtf8()));
}

// No host configured, no address: the signature names no page, and the
// configuration is left as the user wrote it.
void tst_SignedCode::unsetHostWritesNoAddress() {
    const QString conf = CurrentPaths().configFolder + QStringLiteral("/chancela.conf");
    // The result is not looked at, since the file need not exist.
    QFile::remove(conf);
    QCOMPARE(CodeSigningDescriptionUrl(), QString());
    {
        // No address is set on this object, unlike in Sign, so the one in the signature could come
        // only from the configuration.
        SAMPLE_OR_SKIP(unconfigured, QStringLiteral("vbs"));
        const auto code = CoSignedCode::Create();
        code->SetFileName(unconfigured);
        QCOMPARE_SERVICE_ERROR(
            [&] { code->Sign(TestSigner(pki_.signer, kSigningTime, QStringLiteral("saudacao.vbs"))); }, kNoServiceError);
        const QByteArray signature = EmbeddedSignatureOf(unconfigured, ReadRequired(unconfigured));
        QVERIFY(!signature.isEmpty());
        QVERIFY(!signature.contains("descricao.pdf"));
        // Reading a missing setting must not create the file with a default in it.
        QVERIFY(!QFile::exists(conf));
    }

    // The temporary QSettings writes its file when it is destroyed at the end of this statement,
    // so the next line already finds the host on disk.
    QSettings(conf, QSettings::IniFormat).setValue(QStringLiteral("assinaturaDeCodigo/host"), QStringLiteral("editora.pt"));
    QCOMPARE(CodeSigningDescriptionUrl(), QStringLiteral("http://editora.pt/descricao.pdf"));

    // An empty URL on the object takes the configured one.
    SAMPLE_OR_SKIP(path, QStringLiteral("vbs"));
    const auto code = CoSignedCode::Create();
    code->SetFileName(path);
    QCOMPARE_SERVICE_ERROR([&] { code->Sign(TestSigner(pki_.signer, kSigningTime, QStringLiteral("saudacao.vbs"))); },
                           kNoServiceError);
    const QByteArray bytes = ReadRequired(path);
    QVERIFY(EmbeddedSignatureOf(path, bytes).contains("http://editora.pt/descricao.pdf"));

    // A value with a space and a slash cannot be a host name. It is refused with a message that
    // names the setting, the file and the value, and is not put into an address.
    QSettings(conf, QSettings::IniFormat).setValue(QStringLiteral("assinaturaDeCodigo/host"), QStringLiteral("a b/c"));
    QCOMPARE_SERVICE_ERROR([] { CodeSigningDescriptionUrl(); },
                           QStringLiteral("A configuração assinaturaDeCodigo/host de \"%1\" não é um nome de servidor "
                                          "válido: \"a b/c\".")
                               .arg(conf));
    // Leaves no host behind for the tests that run after this one.
    QFile::remove(conf);
}

void tst_SignedCode::signingKeepsTheFilePermissions() {
    SAMPLE_OR_SKIP(path, QStringLiteral("pe64"));
    // Rights that a newly made file would not have by default, above all the right to execute, so
    // a signing that wrote a new file without copying the old one's permissions would show.
    const auto executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                            QFileDevice::ReadGroup | QFileDevice::ExeGroup;
    QVERIFY(QFile::setPermissions(path, executable));
    QCOMPARE_SERVICE_ERROR([&] { Sign(path, pki_.signer); }, kNoServiceError);
    // Qt also reports what the current user may do through separate flags. They depend on who runs
    // the test, so they are masked out before the comparison.
    QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             executable);
}

// The progress bar of signing fills once, over the image's one read (its
// digest and its copy together): the bytes told never go back, their total
// is the image's size, and the last report is the end. Verifying reads it
// once too.
void tst_SignedCode::progressGoesOnceFromStartToEnd() {
    SAMPLE_OR_SKIP(path, QStringLiteral("pe32-large"));
    const qint64 size = QFileInfo(path).size();
    QList<QPair<qint64, qint64>> told;
    {
        // The observer lives only inside these braces, so nothing read after the signing is added
        // to the list.
        const ChunkObserverScope observer([&](qint64 done, qint64 total) { told.append({done, total}); });
        QCOMPARE_SERVICE_ERROR([&] { Sign(path, pki_.signer); }, kNoServiceError);
    }
    // Asks for at least as many reports as there are whole chunks in 3 MiB. With chunks of 1 MiB
    // that would be more than 2, so 3 or more; a single report at the end would not do.
    QVERIFY(told.size() > 3 * 1024 * 1024 / ContentReader::kChunkSize - 1);
    for (qsizetype i = 0; i < told.size(); ++i) {
        // The total must be the same in each report; a total that changed on the way would make
        // the bar jump.
        QCOMPARE(told[i].second, size);
        QVERIFY(i == 0 || told[i].first >= told[i - 1].first);
    }
    QCOMPARE(told.last().first, size);

    told.clear();
    {
        const ChunkObserverScope observer([&](qint64 done, qint64 total) { told.append({done, total}); });
        const auto code = CoSignedCode::Create();
        code->SetFileName(path);
        QCOMPARE_SERVICE_ERROR([&] { code->Verify(false); }, kNoServiceError);
    }
    QVERIFY(told.size() > 3 * 1024 * 1024 / ContentReader::kChunkSize - 1);
    for (qsizetype i = 1; i < told.size(); ++i) {
        QVERIFY(told[i].first >= told[i - 1].first);
    }
    QCOMPARE(told.last().first, told.last().second);
}

// Signing in one read (the image copied to the writer as it is digested,
// its header fields patched once the signature is made) gives the bytes of
// the copy after the digest that signing made before: for a given signature
// the same file, and the same content signed. An image signed before gets
// its table replaced; odd sizes get the same padding.
void tst_SignedCode::oneReadWritesWhatTheCopyWrote_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("signedBefore");
    QTest::addColumn<int>("signatureSize");
    QTest::newRow("PE 32 bits") << "pe32" << false << 1501;
    QTest::newRow("PE 64 bits, assinatura múltipla de 8") << "pe64" << false << 2048;
    QTest::newRow("PE com tamanho fora do alinhamento") << "pe32-odd" << false << 1501;
    QTest::newRow("PE de vários trechos de leitura") << "pe32-large" << false << 1733;
    QTest::newRow("PE 32 bits do MinGW") << "pe32-mingw" << false << 1501;
    QTest::newRow("PE 64 bits do MinGW") << "pe64-mingw" << false << 1502;
    QTest::newRow("PE já assinado") << "pe32-odd" << true << 1501;
    QTest::newRow("PE grande já assinado") << "pe32-large" << true << 4097;
}

// Builds the signed file in two ways from the same input and signature, by joining pieces in
// memory and by writing in one read, and compares them byte by byte.
void tst_SignedCode::oneReadWritesWhatTheCopyWrote() {
    QFETCH(QString, kind);
    QFETCH(bool, signedBefore);
    QFETCH(int, signatureSize);
    SAMPLE_OR_SKIP(path, kind);
    if (signedBefore) {
        QCOMPARE_SERVICE_ERROR([&] { Sign(path, pki_.signer); }, kNoServiceError);
    }
    QByteArray signature(signatureSize, '\0');
    for (int i = 0; i < signatureSize; ++i) {
        // Not a real signature: both ways just place the bytes they are given. The pattern repeats
        // only after 256 bytes, so a piece that is shifted or lost shows in the comparison.
        signature[i] = static_cast<char>(i * 7 + 3);
    }

    const authenticode::LockedCodeFile opened(path);
    // A reference into opened, which must therefore stay alive until both results are made.
    const ContentString& file = opened.Content();
    const auto copied = authenticode::FormatFor(path, file);
    const QByteArray contentBefore = copied->ContentToSign(file).der;
    const QByteArray expected = authenticode::Joined(file, copied->WithSignature(file, signature));

    // A second backend object, so that nothing the first one kept from its work can help the
    // one-read way.
    const auto format = authenticode::FormatFor(path, file);
    // Only the formats that can be signed in one read have this interface; for another the cast
    // gives null and the test stops at the next line.
    const auto* oneRead = dynamic_cast<const authenticode::SignedInOneRead*>(format.get());
    QVERIFY(oneRead != nullptr);
    const QString written = work_->filePath(QStringLiteral("assinado.bin"));
    QByteArray contentSigned;
    QCOMPARE_SERVICE_ERROR(
        [&] {
            WriteProducedFile(
                written,
                [&](const PieceWriter& write, const WrittenBytesPatcher& overwrite) {
                    // The copy goes out through write while the digest is being made. The callback
                    // then receives the finished content and returns the signature, and the header
                    // fields already written are corrected through overwrite.
                    oneRead->WriteSigned(
                        file,
                        [&](const authenticode::EncapsulatedContent& content) {
                            contentSigned = content.der;
                            return signature;
                        },
                        write, overwrite);
                },
                FileAccess::Usual);
        },
        kNoServiceError);
    QVERIFY(contentSigned == contentBefore);
    // Sizes are compared first because they give a readable failure; the bytes of a large image
    // are compared with QVERIFY, which does not print them.
    QCOMPARE(QFileInfo(written).size(), qint64{expected.size()});
    QVERIFY(ReadRequired(written) == expected);
}

void tst_SignedCode::fileChangedOrCancelledWhileReadIsLeftAsItWas_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("verifying");
    // Where in the work (the chunk observer's share of the total) it
    // happens: an image is read once, digested and copied together; a
    // cabinet is read for its digest in the first half and copied in the
    // second.
    QTest::addColumn<double>("when");
    QTest::addColumn<Meddling>("meddling");
    QTest::newRow("PE encurtado durante o resumo") << "pe32-large" << false << 0.25 << Meddling::Truncated;
    QTest::newRow("PE aumentado durante o resumo") << "pe32-large" << false << 0.25 << Meddling::Appended;
    QTest::newRow("PE reescrito durante o resumo") << "pe32-large" << false << 0.25 << Meddling::Rewritten;
    QTest::newRow("PE encurtado durante a cópia") << "pe32-large" << false << 0.75 << Meddling::Truncated;
    QTest::newRow("PE aumentado durante a cópia") << "pe32-large" << false << 0.75 << Meddling::Appended;
    QTest::newRow("PE reescrito durante a cópia") << "pe32-large" << false << 0.75 << Meddling::Rewritten;
    QTest::newRow("cabinet aumentado durante a cópia") << "cab" << false << 0.75 << Meddling::Appended;
    QTest::newRow("assinatura cancelada durante o resumo") << "pe32-large" << false << 0.25 << Meddling::Cancelled;
    QTest::newRow("assinatura cancelada durante a cópia") << "pe32-large" << false << 0.75 << Meddling::Cancelled;
    QTest::newRow("PE encurtado durante a verificação") << "pe32-large" << true << 0.5 << Meddling::Truncated;
    QTest::newRow("PE aumentado durante a verificação") << "pe32-large" << true << 0.5 << Meddling::Appended;
}

// Another program that changes the file while it is read (without the lock
// the program's own writers take), or a cancel: the work fails, and the
// file is what that program made of it, not replaced, with no temporary
// file beside it.
void tst_SignedCode::fileChangedOrCancelledWhileReadIsLeftAsItWas() {
    QFETCH(QString, kind);
    QFETCH(bool, verifying);
    QFETCH(double, when);
    QFETCH(Meddling, meddling);
    SAMPLE_OR_SKIP(path, kind);
    if (verifying) {
        // Done before the observer is installed, so that this preparing signature is not the one
        // disturbed.
        QCOMPARE_SERVICE_ERROR([&] { Sign(path, pki_.signer); }, kNoServiceError);
    }
    QByteArray expected = ReadRequired(path);
    const ino_t inode = InodeOf(path);
    const auto code = CoSignedCode::Create();
    code->SetFileName(path);
    const auto work = [&] {
        if (verifying) {
            code->Verify(false);
        } else {
            Sign(path, pki_.signer);
        }
    };

    // Makes the change happen only once, although the observer is called for later chunks too. It
    // is checked at the end, so a row whose moment never came cannot pass.
    bool meddled = false;
    const ChunkObserverScope observer([&](qint64 done, qint64 total) {
        // With a share of 0.25 and a total of 4,000,000 bytes, the first report of 1,000,000 or
        // more triggers the change.
        if (meddled || static_cast<double>(done) < when * static_cast<double>(total)) {
            return;
        }
        meddled = true;
        if (meddling == Meddling::Cancelled) {
            // Leaves through the service's own reading code up to the catch below, so the service
            // has to tidy up while an exception of a type it does not know passes through.
            throw Cancelled();
        }
        // Opened without a lock and without truncating, as a program that knows nothing of the
        // service's locking would do.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
        QVERIFY(fd >= 0);
        switch (meddling) {
        case Meddling::Truncated:
            // expected is cut first, and its new size is then used for the file, so the two cannot
            // differ.
            expected.truncate(expected.size() / 3);
            QCOMPARE(::ftruncate(fd, expected.size()), 0);
            break;
        case Meddling::Appended:
            // Writes at the old end, so expected must still have its old size here and is extended
            // only afterwards.
            QCOMPARE(::pwrite(fd, "mais", 4, expected.size()), ssize_t{4});
            expected.append("mais");
            break;
        case Meddling::Rewritten:
            // The same size, other bytes, a later modification time.
            ::usleep(10 * 1000);
            QCOMPARE(::pwrite(fd, "XXXX", 4, expected.size() / 2), ssize_t{4});
            expected.replace(expected.size() / 2, 4, "XXXX");
            break;
        case Meddling::Cancelled:
            break;
        }
        ::close(fd);
    });
    if (meddling == Meddling::Cancelled) {
        bool cancelled = false;
        try {
            work();
        } catch (const Cancelled&) {
            cancelled = true;
        }
        QVERIFY(cancelled);
    } else {
        QCOMPARE_SERVICE_ERROR(work, QStringLiteral("O arquivo \"%1\" foi alterado por outro programa enquanto era lido; "
                                                    "nada foi gravado.")
                                         .arg(path));
    }
    QVERIFY(meddled);
    QVERIFY(ReadRequired(path) == expected);
    // The same inode shows that no signed copy was renamed over the file, which equal bytes alone
    // would not prove.
    QCOMPARE(InodeOf(path), inode);
    // Hidden files are listed too, because a temporary file may have a name that starts with a
    // dot.
    QCOMPARE(QDir(work_->path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{QFileInfo(path).fileName()});
}

// Each call uses a new object, so both errors come from its initial state: without a verification
// there is no signer, and without a file name there is nothing to verify.
void tst_SignedCode::signerBeforeAnyVerificationIsAnError() {
    QCOMPARE_SERVICE_ERROR([] { CoSignedCode::Create()->Signer(); },
                           QStringLiteral("Nenhuma assinatura de código foi verificada."));
    QCOMPARE_SERVICE_ERROR([] { CoSignedCode::Create()->Verify(false); }, QStringLiteral("Nenhum arquivo foi indicado."));
}

// Makes a main with no GUI application, so the tests run without a display. The moc output is
// included below it because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(tst_SignedCode)
#include "tst_signed_code.moc"
