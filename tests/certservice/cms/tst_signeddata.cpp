// Document signatures as CMS SignedData, against the real stores and the
// openssl command line in both directions: what is signed here verifies with
// `openssl cms -verify`, what `openssl cms -sign` makes verifies here, and a
// co-signature keeps the first signature as it was.

#include "CertService.h"
#include "certificate/Certificate.h"
#include "DerElements.h"
#include "OpenSslPtr.h"
#include "ServiceEnvironment.h"
#include "StoreAdmin.h"
#include "TestPki.h"
#include "OpensslTool.h"
#include "TestFiles.h"
#include "TestStores.h"
#include "certificate/Certificate.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "ServiceErrors.h"

#include <openssl/asn1.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/ess.h>

#include <functional>

using namespace certservice;
using testpki::Issued;
using testpki::KeyKind;

namespace {

// (Name, Value) of each attribute a signer is given.
using AttributeList = QList<QPair<int, QVariant>>;

// Whole seconds in UTC, because the signing time attribute has no room for fractions here. A year
// before 2050 is written as UTCTime in CMS, which signedAttributesRoundTrip looks for in openssl's
// printout. The same instant serves as the service's clock in certificateCheckOfVerify.
const QDateTime kSigningTime(QDate(2031, 3, 14), QTime(9, 26, 53), Qt::UTC);

// Every byte value, then the bytes a text conversion would most likely
// change (CR LF, NUL, a lone high byte), so a signature over anything but
// the exact bytes fails.
QByteArray EveryByteDocument() {
    QByteArray document;
    for (int i = 0; i < 256; ++i) {
        document.append(static_cast<char>(i));
    }
    // The length is given because the literal contains a NUL: without it append would stop after
    // CR LF. The document is 256 + 6 = 262 bytes long.
    document.append("\r\n\0\xff\n\r", 6);
    return document;
}

// The DER of an ESS structure (i2d_ESS_SIGNING_CERT and the like).
template <class T>
QByteArray EssDer(T* structure, int (*encode)(const T*, unsigned char**)) {
    // A null pointer makes the OpenSSL encoder allocate the buffer. The bytes are copied into the
    // QByteArray before OPENSSL_free releases it.
    unsigned char* der = nullptr;
    const int size = encode(structure, &der);
    const QByteArray bytes(reinterpret_cast<const char*>(der), size);
    OPENSSL_free(der);
    return bytes;
}

X509Ptr X509Of(const Issued& issued) {
    // d2i_X509 moves the pointer it is given past what it has read, so it gets this local one. The
    // returned X509Ptr owns the parsed certificate.
    const auto* bytes = reinterpret_cast<const unsigned char*>(issued.certificateDer.constData());
    return X509Ptr(d2i_X509(nullptr, &bytes, issued.certificateDer.size()));
}

// signing-certificate (v1, SHA-1) or -v2 (SHA-256) naming a certificate, with
// its issuer and serial.
QByteArray SigningCertificateOf(const Issued& named, bool v2) {
    const X509Ptr certificate = X509Of(named);
    if (v2) {
        // The final 1 asks for the issuer and serial number beside the hash. The table of
        // signingCertificateNamesAnother needs both, as one of its rows changes the hash and
        // leaves the serial alone.
        ESS_SIGNING_CERT_V2* ess = OSSL_ESS_signing_cert_v2_new_init(EVP_sha256(), certificate.get(), nullptr, 1);
        const QByteArray der = EssDer(ess, i2d_ESS_SIGNING_CERT_V2);
        ESS_SIGNING_CERT_V2_free(ess);
        return der;
    }
    // The first version of the attribute has no field for a hash algorithm and stands for SHA-1,
    // so no digest is passed.
    ESS_SIGNING_CERT* ess = OSSL_ESS_signing_cert_new_init(certificate.get(), nullptr, 1);
    const QByteArray der = EssDer(ess, i2d_ESS_SIGNING_CERT);
    ESS_SIGNING_CERT_free(ess);
    return der;
}

// An attached message signed by `signer` whose signed attributes carry
// `value` as the attribute `nid`: what an attacker who swaps the signer's
// certificate, or a careless signer, would make.
QByteArray SignedWithAttribute(const Issued& signer, int nid, const QByteArray& value) {
    const X509Ptr certificate = X509Of(signer);
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(signer.privateKeyDer.constData());
    // The key type is recognized from the DER, so the same helper could sign with an RSA or an EC
    // signer.
    const EvpPkeyPtr key(d2i_AutoPrivateKey(nullptr, &keyBytes, signer.privateKeyDer.size()));
    const QByteArray document = QByteArrayLiteral("documento");
    // A memory BIO made this way reads the document's own bytes without copying them, so
    // `document` must live until CMS_final has run.
    BioPtr content(BIO_new_mem_buf(document.constData(), static_cast<int>(document.size())));
    // CMS_PARTIAL leaves the message unfinished, so that a signer and an attribute can still be
    // added. Since no detached flag is given, the document ends up inside the message.
    CmsContentInfoPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, CMS_BINARY | CMS_PARTIAL));
    // CMS_PARTIAL on the signer puts off the signature as well: it has to cover the signed
    // attributes, and the one under test is added afterwards. CMS_NOSMIMECAP leaves out the list
    // of S/MIME capabilities.
    CMS_SignerInfo* signerInfo = cms ? CMS_add1_signer(cms.get(), certificate.get(), key.get(), EVP_sha256(),
                                                       CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP)
                                     : nullptr;
    // The order matters. The attribute goes in first, then CMS_final digests the content and signs
    // all the signed attributes, so the message is correctly signed whatever the attribute says.
    // `value` must be a complete DER SEQUENCE, as it is stored without being built again.
    if (signerInfo == nullptr ||
        CMS_signed_add1_attr_by_NID(signerInfo, nid, V_ASN1_SEQUENCE, value.constData(),
                                    static_cast<int>(value.size())) != 1 ||
        CMS_final(cms.get(), content.get(), nullptr, CMS_BINARY) != 1) {
        // Ends the whole run: without this message a row of the table would test nothing.
        qFatal("cannot make the message with attribute %d", nid);
    }
    unsigned char* der = nullptr;
    const int size = i2d_CMS_ContentInfo(cms.get(), &der);
    const QByteArray message(reinterpret_cast<const char*>(der), size);
    OPENSSL_free(der);
    return message;
}

}  // namespace

// The stores and the PEM files are shared by all tests and are filled before the first table is
// built, since several tables sign messages themselves. A test that changes the stores sets
// storesChanged_, and cleanup puts the usual contents back.
class TestSignedData : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signVerifiesWithOpenssl_data();
    void signVerifiesWithOpenssl();
    void everyByteRoundTripsHere_data();
    void everyByteRoundTripsHere();
    void signedAttributesRoundTrip();
    void signingTimeWithoutDocumentName();
    void base64Encoding();
    void verifyOpensslMessages_data();
    void verifyOpensslMessages();
    void coSignKeepsTheFirstSignature_data();
    void coSignKeepsTheFirstSignature();
    void coSignDetachedWithWrongDocument();
    void coSignWithoutMessage();
    void badMessages_data();
    void badMessages();
    void signingCertificateNamesAnother_data();
    void signingCertificateNamesAnother();
    void messageCannotBeChecked_data();
    void messageCannotBeChecked();
    void signingRefused_data();
    void signingRefused();
    void certificateCheckOfVerify();
    void invalidValues();

private:
    void FillStores();
    QString Write(const QString& name, const QByteArray& bytes) const;
    std::shared_ptr<ICertificate2> Personal(const QString& simpleName) const;
    std::shared_ptr<ISigner2> SignerFor(const QString& simpleName, int options = IncludeOption::EndCertificateOnly,
                                        const QString& documentName = QStringLiteral("contrato.pdf")) const;
    QByteArray Signed(const QByteArray& document, const QString& simpleName, bool detached,
                      int options = IncludeOption::EndCertificateOnly) const;
    QByteArray OpensslSigned(const QByteArray& document, const QStringList& options) const;
    // The root is trusted; so is the intermediate unless the message must
    // bring it itself.
    ToolRun OpensslVerify(const QByteArray& message, bool detached, const QByteArray& document,
                          bool messageHasIntermediate = false) const;

    // Created in initTestCase inside the scratch folder, hence a pointer. The folder and all files
    // written through Write are removed when it is destroyed.
    std::unique_ptr<QTemporaryDir> files_;
    Issued root_;
    Issued intermediate_;
    Issued rsaSigner_;
    Issued ecSigner_;
    Issued stranger_;  // in no store
    // Stored in "My" as a certificate alone, for the row of signingRefused that asks it to sign.
    Issued withoutKey_;
    // Must be set before the first change to the stores, so that cleanup fills them again even
    // when the test stops halfway.
    bool storesChanged_ = false;
};

void TestSignedData::initTestCase() {
    // Answers yes to every question the service asks through this hook, so the run does not wait
    // for a person. It is set before FillStores, which adds a certificate to "Root".
    SetConfirmHook([](const QString&) { return true; });
    root_ = testpki::MakeRoot(QStringLiteral("Raiz Teste"), KeyKind::Rsa2048);
    // Both signers come from this one intermediate. The co-signing test counts on that for its
    // three certificates, and the table of signingCertificateNamesAnother for two certificates
    // with the same issuer and different serials.
    intermediate_ = testpki::MakeIntermediate(QStringLiteral("Intermediária Teste"), root_);
    rsaSigner_ = testpki::MakeSigner(QStringLiteral("Ana RSA"), intermediate_, KeyKind::Rsa2048);
    ecSigner_ = testpki::MakeSigner(QStringLiteral("Bruno EC"), intermediate_, KeyKind::EcP256);
    stranger_ = testpki::MakeSigner(QStringLiteral("Carla Estranha"), intermediate_, KeyKind::EcP256);
    withoutKey_ = testpki::MakeSigner(QStringLiteral("Sem Chave"), intermediate_, KeyKind::EcP256);
    // QTemporaryDir replaces the XXXXXX with characters that make the name unique, so two runs do
    // not share files.
    files_ = std::make_unique<QTemporaryDir>(storetest::ScratchFolder() + QStringLiteral("/files-XXXXXX"));
    QVERIFY(files_->isValid());
    // Comes last, because it stores the certificates made above and writes their PEM files into
    // files_.
    FillStores();
}

// The stores are filled once: the _data tables sign with them too, and they
// run before init().
void TestSignedData::FillStores() {
    storetest::UseFreshStores();
    AddToStore(QStringLiteral("Root"), root_.certificateDer);
    AddToStore(QStringLiteral("CA"), intermediate_.certificateDer);
    AddToStore(QStringLiteral("My"), rsaSigner_.certificateDer, rsaSigner_.privateKeyDer);
    AddToStore(QStringLiteral("My"), ecSigner_.certificateDer, ecSigner_.privateKeyDer);
    AddToStore(QStringLiteral("My"), withoutKey_.certificateDer);
    Write(QStringLiteral("root.pem"), root_.certificatePem().toLatin1());
    // openssl reads several certificates from one -CAfile, so the two PEM texts are simply joined.
    // OpensslVerify chooses between this file and root.pem.
    Write(QStringLiteral("root-and-intermediate.pem"),
          (root_.certificatePem() + intermediate_.certificatePem()).toLatin1());
    // The base names become the "rsa", "ec" and "stranger" paths in the openssl command lines
    // below. withoutKey_ gets no files, as no openssl call uses it.
    for (const Issued* signer : {&rsaSigner_, &ecSigner_, &stranger_}) {
        const QString name = signer == &rsaSigner_ ? QStringLiteral("rsa") : signer == &ecSigner_ ? QStringLiteral("ec") : QStringLiteral("stranger");
        Write(name + QStringLiteral(".pem"), signer->certificatePem().toLatin1());
        Write(name + QStringLiteral(".key"), signer->privateKeyPem().toLatin1());
    }
}

void TestSignedData::init() {}

// QtTest runs this after every row, failed ones included. A clock set by a test is therefore reset
// here and not at the end of that test, which a failed check would skip.
void TestSignedData::cleanup() {
    SetClock({});
    if (storesChanged_) {
        FillStores();
        storesChanged_ = false;
    }
}

// Returns the path so that a call can stand right in a list of arguments. The helpers reuse fixed
// names such as message.p7s, so a file is good until the next call with its name.
QString TestSignedData::Write(const QString& name, const QByteArray& bytes) const {
    const QString path = files_->filePath(name);
    testfiles::WriteAll(path, bytes);
    return path;
}

// Opens "My" anew on each call and so sees what the running test has put there. The collection
// counts from 1, as the other collections of the service do.
std::shared_ptr<ICertificate2> TestSignedData::Personal(const QString& simpleName) const {
    const auto certificates = storetest::OpenStore(QStringLiteral("My"))->Certificates();
    for (int i = 1; i <= certificates->Count(); ++i) {
        auto certificate = As<ICertificate2>(certificates->Item(i));
        if (certificate->GetInfo(CertInfo::SubjectSimpleName) == simpleName) {
            return certificate;
        }
    }
    // A missing name is a mistake in the test's own setup, so the run ends here instead of
    // returning a null certificate to the signing code.
    qFatal("no certificate %s in My", qPrintable(simpleName));
}

// The signing time is added before the document name, and signedAttributesRoundTrip relies on that
// when it changes item 1. An empty name is added like any other; that Sign then writes no name
// attribute is what signingTimeWithoutDocumentName checks.
std::shared_ptr<ISigner2> TestSignedData::SignerFor(const QString& simpleName, int options,
                                                    const QString& documentName) const {
    auto signer = CoSigner::Create();
    signer->SetCertificate(Personal(simpleName));
    signer->SetOptions(options);
    auto time = CoAttribute::Create();
    time->SetName(AttributeName::SigningTime);
    time->SetValue(kSigningTime);
    signer->AuthenticatedAttributes()->Add(time);
    auto name = CoAttribute::Create();
    name->SetName(AttributeName::DocumentName);
    name->SetValue(documentName);
    signer->AuthenticatedAttributes()->Add(name);
    return signer;
}

// Returns DER. For a detached signature the document is not in the result, so whoever verifies it
// has to supply the same bytes again.
QByteArray TestSignedData::Signed(const QByteArray& document, const QString& simpleName, bool detached,
                                  int options) const {
    auto signedData = CoSignedData::Create();
    signedData->SetContent(ContentString::FromBytes(document));
    return signedData->Sign(SignerFor(simpleName, options), detached, Encoding::Binary);
}

// The caller's options name the signer and choose the form; without -nodetach among them openssl
// leaves the document out. -binary keeps the line ends of the document as they are, so the
// signature covers exactly the bytes that Verify is given later.
QByteArray TestSignedData::OpensslSigned(const QByteArray& document, const QStringList& options) const {
    const QString in = Write(QStringLiteral("openssl-in.bin"), document);
    const QString out = files_->filePath(QStringLiteral("openssl-out.p7s"));
    const ToolRun run = RunOpenssl(QStringList{QStringLiteral("cms"), QStringLiteral("-sign"), QStringLiteral("-binary"),
                                               QStringLiteral("-outform"), QStringLiteral("DER"), QStringLiteral("-in"), in,
                                               QStringLiteral("-out"), out} +
                                   options);
    // Returns an empty message on failure and does not read the output file, which may be from an
    // earlier call. Tests that use the result check that it is not empty.
    if (run.exitCode != 0) {
        qWarning("openssl cms -sign failed: %s", run.errors.constData());
        return {};
    }
    return testfiles::ReadAll(out);
}

ToolRun TestSignedData::OpensslVerify(const QByteArray& message, bool detached, const QByteArray& document,
                                      bool messageHasIntermediate) const {
    // With root.pem alone the signer's chain can be completed only by an intermediate found in the
    // message, so a message without it would fail.
    const QString trusted = messageHasIntermediate ? QStringLiteral("root.pem") : QStringLiteral("root-and-intermediate.pem");
    // -cades: every signature made here is CAdES-BES, bound to its signer's
    // certificate by signing-certificate-v2, which openssl then requires.
    QStringList arguments{QStringLiteral("cms"), QStringLiteral("-verify"), QStringLiteral("-binary"),
                          QStringLiteral("-cades"),
                          QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"),
                          Write(QStringLiteral("message.p7s"), message), QStringLiteral("-CAfile"),
                          files_->filePath(trusted)};
    // An attached message brings its document along. For a detached one openssl needs the file,
    // and it must hold the bytes that were signed.
    if (detached) {
        arguments << QStringLiteral("-content") << Write(QStringLiteral("document.bin"), document);
    }
    return RunOpenssl(arguments);
}

// ------------------------------------------------- made here, checked there

void TestSignedData::signVerifiesWithOpenssl_data() {
    QTest::addColumn<QString>("signer");
    QTest::addColumn<bool>("detached");
    QTest::addColumn<int>("options");
    QTest::addColumn<QByteArray>("document");
    // The number of certificates expected in the message: 1 for the signer alone, 2 with the
    // intermediate, 3 with the root as well.
    QTest::addColumn<int>("certificates");

    const QByteArray text = QByteArrayLiteral("Contrato de prestação de serviços.\r\nCláusula 1.\n");
    QTest::newRow("RSA, attached, end certificate") << "Ana RSA" << false << IncludeOption::EndCertificateOnly << text << 1;
    QTest::newRow("RSA, detached, end certificate") << "Ana RSA" << true << IncludeOption::EndCertificateOnly << text << 1;
    QTest::newRow("EC, attached, end certificate") << "Bruno EC" << false << IncludeOption::EndCertificateOnly << text << 1;
    QTest::newRow("EC, detached, end certificate") << "Bruno EC" << true << IncludeOption::EndCertificateOnly << text << 1;
    QTest::newRow("EC, attached, chain except root") << "Bruno EC" << false << IncludeOption::ChainExceptRoot << text << 2;
    QTest::newRow("RSA, detached, whole chain") << "Ana RSA" << true << IncludeOption::WholeChain << text << 3;
    QTest::newRow("every byte value, attached") << "Bruno EC" << false << IncludeOption::EndCertificateOnly << EveryByteDocument() << 1;
    QTest::newRow("every byte value, detached") << "Ana RSA" << true << IncludeOption::EndCertificateOnly << EveryByteDocument() << 1;
    // A document of no bytes can be signed too. The digest is then that of empty input, in the
    // attached form as in the detached one.
    QTest::newRow("empty document, attached") << "Ana RSA" << false << IncludeOption::EndCertificateOnly << QByteArray() << 1;
    QTest::newRow("empty document, detached") << "Bruno EC" << true << IncludeOption::EndCertificateOnly << QByteArray() << 1;
}

void TestSignedData::signVerifiesWithOpenssl() {
    QFETCH(QString, signer);
    QFETCH(bool, detached);
    QFETCH(int, options);
    QFETCH(QByteArray, document);
    QFETCH(int, certificates);

    const QByteArray message = Signed(document, signer, detached, options);
    // Counted in the bytes of the message, so a wrong IncludeOption shows here even where openssl
    // would verify the signature all the same.
    QCOMPARE(CertificateEncodings(message).size(), certificates);

    // Only the root is trusted for the chain rows: openssl must find the
    // intermediate in the message.
    const ToolRun run = OpensslVerify(message, detached, document, certificates > 1);
    QVERIFY2(run.exitCode == 0, run.errors.constData());
    // openssl prints the document it took out of the message. Comparing it shows that the attached
    // content is byte for byte what was signed.
    if (!detached) {
        QCOMPARE(run.output, document);
    }

    auto signedData = CoSignedData::Create();
    // Content is set for the detached form alone. For an attached message the object starts empty,
    // so the comparison at the end proves that Verify took the document from the message.
    if (detached) {
        signedData->SetContent(ContentString::FromBytes(document));
    }
    signedData->Verify(message, detached, VerifyFlag::SignatureOnly);
    QCOMPARE(signedData->Content().Bytes(), document);
}

// The content string holds the bytes themselves: widening to text and
// narrowing back must leave the signed bytes as they were.
void TestSignedData::everyByteRoundTripsHere_data() {
    QTest::addColumn<bool>("detached");
    QTest::newRow("attached") << false;
    QTest::newRow("detached") << true;
}

void TestSignedData::everyByteRoundTripsHere() {
    QFETCH(bool, detached);
    const QByteArray document = EveryByteDocument();
    // The bytes go to a QString and back before signing. A conversion that treated them as UTF-8
    // would change the high bytes, and the comparison below would fail.
    const ContentString widened = ContentString::FromQString(ContentString::FromBytes(document).ToQString());

    auto signer = CoSignedData::Create();
    signer->SetContent(widened);
    const QByteArray message = signer->Sign(SignerFor(QStringLiteral("Bruno EC")), detached, Encoding::Binary);

    auto verifier = CoSignedData::Create();
    // The attached row gets an empty content string, so the document found afterwards must come
    // from the message.
    verifier->SetContent(detached ? ContentString::FromBytes(document) : ContentString());
    verifier->Verify(message, detached, VerifyFlag::SignatureOnly);
    QCOMPARE(verifier->Content().Bytes(), document);
    // One character for each byte: the 262 bytes must give a text of length 262, with the NUL in
    // the middle and CR LF left as they are.
    QCOMPARE(verifier->Content().ToQString().size(), document.size());
}

void TestSignedData::signedAttributesRoundTrip() {
    // A local time with an offset: the attribute holds the same instant in UTC.
    const QDateTime localTime(QDate(2031, 3, 14), QTime(6, 26, 53), Qt::OffsetFromUTC, -3 * 3600);
    const QString documentName = QStringLiteral("Contrato de locação – cópia final.pdf");
    auto signer = SignerFor(QStringLiteral("Ana RSA"), IncludeOption::EndCertificateOnly, documentName);
    // Item 1 is the signing time, as SignerFor adds it first. 06:26:53 at three hours behind UTC
    // is 09:26:53 UTC, the instant of kSigningTime, so dropping the offset would show up as a
    // difference of three hours.
    As<IAttribute>(signer->AuthenticatedAttributes()->Item(1))->SetValue(localTime);

    auto signedData = CoSignedData::Create();
    signedData->SetContent(ContentString::FromBytes("documento"));
    const QByteArray message = signedData->Sign(signer, false, Encoding::Binary);

    auto verifier = CoSignedData::Create();
    verifier->Verify(message, false, VerifyFlag::SignatureOnly);
    QCOMPARE(verifier->Signers()->Count(), 1);
    const auto found = As<ISigner2>(verifier->Signers()->Item(1));
    QCOMPARE(found->Certificate()->GetInfo(CertInfo::SubjectSimpleName), QStringLiteral("Ana RSA"));
    const auto attributes = found->AuthenticatedAttributes();
    // The service reports the two attributes that were given to the signer. The others in the
    // message, which openssl lists further down, are made by the signing itself and are not shown
    // here.
    QCOMPARE(attributes->Count(), 2);
    const auto time = As<IAttribute>(attributes->Item(1));
    QCOMPARE(time->Name(), AttributeName::SigningTime);
    QCOMPARE(time->Value().toDateTime(), kSigningTime);
    // Comparing two QDateTime values compares instants whatever their time zones, so the check
    // above would also pass for a local time. That the value comes back in UTC needs a check of
    // its own.
    QCOMPARE(time->Value().toDateTime().timeSpec(), Qt::UTC);
    const auto name = As<IAttribute>(attributes->Item(2));
    QCOMPARE(name->Name(), AttributeName::DocumentName);
    QCOMPARE(name->Value().toString(), documentName);

    // What another tool sees: exactly the five signed attributes, the time
    // as UTCTime and the name as the content hints' UTF8String.
    const ToolRun print = RunOpenssl({QStringLiteral("cms"), QStringLiteral("-cmsout"), QStringLiteral("-print"),
                                      QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"),
                                      Write(QStringLiteral("print.p7s"), message)});
    QVERIFY2(print.exitCode == 0, print.errors.constData());
    const QString printed = QString::fromUtf8(print.output);
    const qsizetype attributesAt = printed.indexOf(QStringLiteral("signedAttrs:"));
    // Cuts out the part between the two labels. Certificates in the printout have "object:" lines
    // as well, and counting over the whole text would include them.
    const QString signedAttributes =
        printed.mid(attributesAt, printed.indexOf(QStringLiteral("signatureAlgorithm:"), attributesAt) - attributesAt);
    QVERIFY2(attributesAt > 0, qPrintable(printed));
    // The five are the content type, the message digest, the signing time, the content hints and
    // the signing certificate. A sixth would be something the signer was never asked to sign.
    QCOMPARE(signedAttributes.count(QStringLiteral("object: ")), 5);
    QVERIFY2(signedAttributes.contains(QStringLiteral("object: contentType")), qPrintable(signedAttributes));
    QVERIFY(signedAttributes.contains(QStringLiteral("object: messageDigest")));
    QVERIFY(signedAttributes.contains(QStringLiteral("object: signingTime")));
    QVERIFY(signedAttributes.contains(QStringLiteral("UTCTIME:Mar 14 09:26:53 2031 GMT")));
    QVERIFY(signedAttributes.contains(QStringLiteral("object: id-smime-aa-contentHint")));
    QVERIFY(signedAttributes.contains(QStringLiteral("object: id-smime-aa-signingCertificateV2")));
    QVERIFY(printed.contains(QStringLiteral("algorithm: sha256")));
    const QByteArray nameBytes = documentName.toUtf8();
    // Looks for the tag 0x0c of a UTF8String, one length byte and the text. The single length byte
    // is right for texts under 128 bytes; this name has 37 characters and 42 bytes, since the
    // accented letters take two bytes each and the dash three.
    QVERIFY2(message.contains(QByteArray("\x0c") + char(nameBytes.size()) + nameBytes), "no UTF8String of the name");
}

// A signer without a document name carries no content hints, and a signer
// without a time gets none invented from the attributes it was given.
void TestSignedData::signingTimeWithoutDocumentName() {
    auto signer = SignerFor(QStringLiteral("Bruno EC"), IncludeOption::EndCertificateOnly, QString());
    auto signedData = CoSignedData::Create();
    signedData->SetContent(ContentString::FromBytes("x"));
    // Signed detached, so the verifier below has to be given the same "x" again.
    const QByteArray message = signedData->Sign(signer, true, Encoding::Binary);

    auto verifier = CoSignedData::Create();
    verifier->SetContent(ContentString::FromBytes("x"));
    verifier->Verify(message, true, VerifyFlag::SignatureOnly);
    const auto attributes = As<ISigner2>(verifier->Signers()->Item(1))->AuthenticatedAttributes();
    // Just the signing time is left: the empty document name was not stored as an empty attribute.
    QCOMPARE(attributes->Count(), 1);
    QCOMPARE(As<IAttribute>(attributes->Item(1))->Value().toDateTime(), kSigningTime);
}

void TestSignedData::base64Encoding() {
    auto signedData = CoSignedData::Create();
    signedData->SetContent(ContentString::FromBytes(EveryByteDocument()));
    const QByteArray text = signedData->Sign(SignerFor(QStringLiteral("Ana RSA")), false, Encoding::Base64);

    QVERIFY(text.endsWith("\r\n"));
    // The last line end is removed before splitting, otherwise an empty piece would follow it.
    // Splitting at LF leaves the CR at the end of every piece except the last.
    const QList<QByteArray> lines = text.chopped(2).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        QVERIFY2(line.endsWith('\r') || i == lines.size() - 1, "a line without CR");
        // 64 characters and the CR make 65. The last line may be shorter and has already lost its
        // line end, while the next check wants every other line to be full.
        QVERIFY(line.size() <= 65);
        QVERIFY(i == lines.size() - 1 || line.size() == 65);
    }
    // QByteArray skips the CR and LF characters here, as it ignores whatever is not in the Base64
    // alphabet by default.
    const QByteArray der = QByteArray::fromBase64(text);
    const ToolRun run = OpensslVerify(der, false, {});
    QVERIFY2(run.exitCode == 0, run.errors.constData());
    QCOMPARE(run.output, EveryByteDocument());

    auto verifier = CoSignedData::Create();
    // Verify gets the text itself and is not told that it is Base64, so it has to recognize the
    // encoding from the data.
    verifier->Verify(text, false, VerifyFlag::SignatureOnly);
    QCOMPARE(verifier->Content().Bytes(), EveryByteDocument());
}

// ------------------------------------------------- made there, checked here

void TestSignedData::verifyOpensslMessages_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("detached");
    QTest::addColumn<QStringList>("signers");

    const QString dir = QStringLiteral("%1");  // replaced by the files folder
    const QStringList rsa{QStringLiteral("-signer"), dir + QStringLiteral("/rsa.pem"), QStringLiteral("-inkey"), dir + QStringLiteral("/rsa.key")};
    const QStringList ec{QStringLiteral("-signer"), dir + QStringLiteral("/ec.pem"), QStringLiteral("-inkey"), dir + QStringLiteral("/ec.key")};
    // openssl leaves the document out of a signed message unless it is told not to detach it, so
    // the attached rows add this and the detached ones have nothing to add.
    const QStringList attached{QStringLiteral("-nodetach")};
    QTest::newRow("RSA attached") << rsa + attached << false << QStringList{"Ana RSA"};
    QTest::newRow("RSA detached") << rsa << true << QStringList{"Ana RSA"};
    QTest::newRow("EC attached") << ec + attached << false << QStringList{"Bruno EC"};
    QTest::newRow("EC detached") << ec << true << QStringList{"Bruno EC"};
    // Without signed attributes the signature covers the document directly and not a set of
    // attributes holding its digest, which is a second way of checking that Verify must support.
    QTest::newRow("RSA attached, no signed attributes") << rsa + attached + QStringList{"-noattr"} << false << QStringList{"Ana RSA"};
    QTest::newRow("EC detached, no signed attributes") << ec + QStringList{"-noattr"} << true << QStringList{"Bruno EC"};
    QTest::newRow("two signers, attached") << rsa + ec + attached << false << QStringList{"Ana RSA", "Bruno EC"};
    QTest::newRow("two signers, detached") << ec + rsa << true << QStringList{"Bruno EC", "Ana RSA"};
    // The signer is named by its key identifier here, while the rows without -keyid use issuer and
    // serial number. Verify has to find the certificate from either.
    QTest::newRow("SHA-512, subject key identifier") << ec + attached + QStringList{"-md", "sha512", "-keyid"} << false << QStringList{"Bruno EC"};
    QTest::newRow("RSA-PSS") << rsa + QStringList{"-keyopt", "rsa_padding_mode:pss"} << true << QStringList{"Ana RSA"};
    // The message carries no certificate at all. This signer is in "My", and that is where Verify
    // can find it; the same case for a signer in no store is in messageCannotBeChecked.
    QTest::newRow("no certificates: the signer's from the store") << rsa + attached + QStringList{"-nocerts"} << false << QStringList{"Ana RSA"};
    QTest::newRow("CAdES-BES") << ec + QStringList{"-cades"} << true << QStringList{"Bruno EC"};
    QTest::newRow("CAdES-BES, SHA-512 in signing-certificate-v2") << rsa + attached + QStringList{"-cades", "-md", "sha512"} << false << QStringList{"Ana RSA"};
    QTest::newRow("CAdES-BES, SHA-1: signing-certificate v1") << ec + attached + QStringList{"-cades", "-md", "sha1"} << false << QStringList{"Bruno EC"};
    QTest::newRow("CAdES-BES, two signers") << rsa + ec + QStringList{"-cades"} << true << QStringList{"Ana RSA", "Bruno EC"};
}

void TestSignedData::verifyOpensslMessages() {
    QFETCH(QStringList, options);
    QFETCH(bool, detached);
    QFETCH(QStringList, signers);
    // The folder does not show up in the table itself; every %1 in the options becomes the path of
    // files_ just before openssl runs.
    for (QString& option : options) {
        option.replace(QStringLiteral("%1"), files_->path());
    }
    const QByteArray document = EveryByteDocument();
    const QByteArray message = OpensslSigned(document, options);
    // Stops with a clear failure if openssl could not sign. An empty message would otherwise be
    // reported as a fault of Verify.
    QVERIFY(!message.isEmpty());

    auto signedData = CoSignedData::Create();
    if (detached) {
        signedData->SetContent(ContentString::FromBytes(document));
    }
    signedData->Verify(message, detached, VerifyFlag::SignatureOnly);
    QCOMPARE(signedData->Content().Bytes(), document);
    // openssl writes its SignerInfos in the order of -signer; a SET may be
    // in any order, so compare as sets.
    QStringList found;
    for (int i = 1; i <= signedData->Signers()->Count(); ++i) {
        found << As<ISigner2>(signedData->Signers()->Item(i))->Certificate()->GetInfo(CertInfo::SubjectSimpleName);
    }
    // Both lists are sorted, so the two-signer rows compare the names regardless of the order in
    // which the message holds them.
    found.sort();
    signers.sort();
    QCOMPARE(found, signers);
}

// ---------------------------------------------------------------- co-signing

void TestSignedData::coSignKeepsTheFirstSignature_data() {
    QTest::addColumn<bool>("detached");
    QTest::newRow("attached") << false;
    QTest::newRow("detached") << true;
}

void TestSignedData::coSignKeepsTheFirstSignature() {
    QFETCH(bool, detached);
    const QByteArray document = EveryByteDocument();
    // Signed with its intermediate, so the first message carries two certificates and the
    // co-signature has something to keep.
    const QByteArray first = Signed(document, QStringLiteral("Bruno EC"), detached, IncludeOption::ChainExceptRoot);

    auto signedData = CoSignedData::Create();
    if (detached) {
        signedData->SetContent(ContentString::FromBytes(document));
    }
    signedData->Verify(first, detached, VerifyFlag::SignatureOnly);
    // The co-signature signs the document the message was verified with,
    // whatever Content() holds by then.
    signedData->SetContent(ContentString::FromBytes("outro documento"));
    // Item for item, CoSign depends on the Verify above: that call gives it the message to extend
    // and the document to sign. Nothing is passed in here but the new signer.
    const QByteArray coSigned = signedData->CoSign(SignerFor(QStringLiteral("Ana RSA")), Encoding::Binary);

    const QByteArrayList before = SignerInfoEncodings(first);
    const QByteArrayList after = SignerInfoEncodings(coSigned);
    QCOMPARE(before.size(), 1);
    QCOMPARE(after.size(), 2);
    // The whole encoding is compared, not just the signer's name. A SignerInfo that was decoded
    // and written anew could differ by a byte, and a signature over its attributes might then no
    // longer verify.
    QVERIFY2(after.contains(before.first()), "the first SignerInfo changed");
    const QByteArrayList certificatesBefore = CertificateEncodings(first);
    const QByteArrayList certificatesAfter = CertificateEncodings(coSigned);
    // The first message has two certificates and the co-signer, added with its end certificate
    // alone, brings one more. The intermediate, which issued both signers, must not appear twice.
    QCOMPARE(certificatesAfter.size(), 3);  // Bruno, the intermediate once, Ana
    for (const QByteArray& certificate : certificatesBefore) {
        QVERIFY2(certificatesAfter.contains(certificate), "a certificate of the first signer changed");
    }

    // openssl checks every SignerInfo of the message.
    const ToolRun run = OpensslVerify(coSigned, detached, document, true);
    QVERIFY2(run.exitCode == 0, run.errors.constData());

    auto verifier = CoSignedData::Create();
    if (detached) {
        verifier->SetContent(ContentString::FromBytes(document));
    }
    verifier->Verify(coSigned, detached, VerifyFlag::SignatureOnly);
    QCOMPARE(verifier->Signers()->Count(), 2);
    QCOMPARE(verifier->Content().Bytes(), document);
}

// The document of a detached co-signature must be the one first signed: a
// different one fails at Verify, before any co-signature is made.
void TestSignedData::coSignDetachedWithWrongDocument() {
    const QByteArray first = Signed("original", QStringLiteral("Bruno EC"), true);
    auto signedData = CoSignedData::Create();
    signedData->SetContent(ContentString::FromBytes("outro documento"));
    QCOMPARE_SERVICE_ERROR([&] { signedData->Verify(first, true, VerifyFlag::SignatureOnly); },
                           QStringLiteral("A assinatura de \"Bruno EC\" não confere com o documento."));
    // The failed Verify has left no message to extend, so CoSign fails like it does on a new
    // object and does not add a signature to a message that did not match.
    QCOMPARE_SERVICE_ERROR([&] { signedData->CoSign(SignerFor(QStringLiteral("Ana RSA")), Encoding::Binary); },
                           QStringLiteral("Nenhuma mensagem assinada foi verificada para receber a coassinatura."));
}

void TestSignedData::coSignWithoutMessage() {
    auto signedData = CoSignedData::Create();
    signedData->SetContent(ContentString::FromBytes("documento"));
    // Setting a content is not enough: a co-signature needs a message that Verify has accepted on
    // this same object.
    QCOMPARE_SERVICE_ERROR([&] { signedData->CoSign(SignerFor(QStringLiteral("Ana RSA")), Encoding::Binary); },
                           QStringLiteral("Nenhuma mensagem assinada foi verificada para receber a coassinatura."));
}

// ------------------------------------------------------------ refused input

// OpenSSL will not sign attributes without a content type, so the fixture
// renames ours: its attribute type 1.2.840.113549.1.9.3 becomes .9.2, and
// the lengths stay as they were. (The signature no longer matches either;
// the missing attribute must be reported first.)
static QByteArray WithoutContentTypeAttribute(const QByteArray& message) {
    static const QByteArray contentType = QByteArray::fromHex("06092a864886f70d010903");
    QByteArray renamed = message;
    // The first match is changed, and an empty result tells that there was none. The searched
    // bytes are the whole encoded identifier with its tag and length, which makes a chance match
    // elsewhere unlikely.
    const qsizetype at = renamed.indexOf(contentType);
    if (at < 0) {
        return {};
    }
    // Changes the last byte of the identifier and nothing else, so every length in the DER around
    // it still fits and the message can be parsed.
    renamed[at + contentType.size() - 1] = '\x02';
    return renamed;
}

void TestSignedData::badMessages_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("detached");
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("error");
    // The kind is checked beside the text. It lets a caller tell the cases apart without reading
    // the wording, for instance a damaged message from data that was never a signed message.
    QTest::addColumn<ErrorKind>("kind");

    const QByteArray document = QByteArrayLiteral("Contrato assinado.");
    // The rows below derive their messages from these two, one attached with an RSA signer and one
    // detached with an EC signer. Both are valid as they stand, so each row fails for its own
    // change.
    const QByteArray attached = Signed(document, QStringLiteral("Ana RSA"), false);
    const QByteArray detached = Signed(document, QStringLiteral("Bruno EC"), true);

    // The document inside an attached message, changed in one byte: the
    // digest in the signed attributes no longer matches it.
    QByteArray tamperedContent = attached;
    const qsizetype at = tamperedContent.indexOf(document);
    QVERIFY(at > 0);
    // The capital C of the document becomes a small one. The length stays the same, so the DER is
    // still well formed and the digest is what no longer agrees.
    tamperedContent[at] = 'c';
    QTest::newRow("tampered content") << tamperedContent << false << QByteArray()
                                      << "A assinatura de \"Ana RSA\" não confere com o documento." << ErrorKind::InvalidSignature;

    // The signature value is the last field of the message: its last byte
    // changed leaves a well-formed message whose signature is wrong.
    QByteArray tamperedSignature = attached;
    // Flipping the lowest bit is sure to change the byte whatever its value, which writing a fixed
    // value would not be.
    tamperedSignature[tamperedSignature.size() - 1] = static_cast<char>(tamperedSignature.back() ^ 0x01);
    QTest::newRow("tampered signature") << tamperedSignature << false << QByteArray()
                                        << "A assinatura de \"Ana RSA\" é inválida." << ErrorKind::InvalidSignature;

    QTest::newRow("detached, other document") << detached << true << QByteArrayLiteral("Contrato assinado!")
                                              << "A assinatura de \"Bruno EC\" não confere com o documento." << ErrorKind::InvalidSignature;
    // An empty document is a document like any other in the detached form, as the empty rows of
    // signVerifiesWithOpenssl show. It is therefore reported as one that does not match and not as
    // one that is missing.
    QTest::newRow("detached, no document") << detached << true << QByteArray()
                                           << "A assinatura de \"Bruno EC\" não confere com o documento." << ErrorKind::InvalidSignature;
    QTest::newRow("attached message checked as detached") << attached << true << document
        << "A mensagem assinada já contém o documento: a assinatura não é destacada." << ErrorKind::Input;
    // This case has a kind of its own, unlike its opposite in the row above, which is plain wrong
    // input. The message may be perfectly good and just needs its document.
    QTest::newRow("detached message checked as attached") << detached << false << QByteArray()
        << "A mensagem assinada não contém o documento: a assinatura é destacada." << ErrorKind::DetachedWithoutDocument;

    QTest::newRow("not CMS") << QByteArrayLiteral("Isto é um texto, não uma assinatura.") << false << QByteArray()
                             << "Os dados não são uma mensagem assinada." << ErrorKind::NotSigned;
    QTest::newRow("empty") << QByteArray() << false << QByteArray() << "A mensagem assinada está vazia." << ErrorKind::Input;
    // Ten bytes fewer than the outer length promises. The data still begin like a signed message,
    // so they count as damaged and not as something else.
    QTest::newRow("truncated") << attached.left(attached.size() - 10) << false << QByteArray()
                               << "A mensagem assinada está danificada." << ErrorKind::Damaged;
    // The message itself is complete and would verify. Two zero bytes after its end are still
    // refused, so nothing can ride along outside the signed structure.
    QTest::newRow("bytes after the message") << attached + QByteArray(2, '\0') << false << QByteArray()
                                             << "A mensagem assinada está danificada." << ErrorKind::Damaged;

    // Type confusion: the message claims another content type than the one
    // its signer signed; the signature itself still verifies.
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(attached.constData());
        CmsContentInfoPtr cms(d2i_CMS_ContentInfo(nullptr, &bytes, attached.size()));
        QVERIFY(cms);
        // Changes the type in the outer structure alone. The content type among the signed
        // attributes stays as it was signed, and the mismatch between the two is what Verify must
        // notice.
        QVERIFY(CMS_set1_eContentType(cms.get(), OBJ_nid2obj(NID_id_smime_ct_TSTInfo)) == 1);
        unsigned char* der = nullptr;
        const int size = i2d_CMS_ContentInfo(cms.get(), &der);
        const QByteArray retyped(reinterpret_cast<const char*>(der), size);
        OPENSSL_free(der);
        QTest::newRow("content type not the one signed") << retyped << false << QByteArray()
            << "O tipo de conteúdo assinado por \"Ana RSA\" não é o da mensagem." << ErrorKind::InvalidSignature;
    }
    // The right document is given, so the missing attribute is the first thing there is to
    // complain about.
    QTest::newRow("signed attributes without content type") << WithoutContentTypeAttribute(detached) << true << document
        << "A assinatura de \"Bruno EC\" não traz o tipo de conteúdo e o resumo da mensagem." << ErrorKind::InvalidSignature;
}

void TestSignedData::badMessages() {
    QFETCH(QByteArray, message);
    QFETCH(bool, detached);
    QFETCH(QByteArray, document);
    QFETCH(QString, error);
    QFETCH(ErrorKind, kind);

    auto signedData = CoSignedData::Create();
    // The content is set in every row, also for attached messages, where it is empty. The last
    // check compares it again to show that a refused message has not replaced it.
    signedData->SetContent(ContentString::FromBytes(document));
    QCOMPARE_SERVICE_ERROR([&] { signedData->Verify(message, detached, VerifyFlag::SignatureOnly); }, error);
    // Each macro makes its own call, so Verify runs twice on one object. The second failure must
    // be the same as the first, which would not hold if the first had left something behind.
    QCOMPARE_SERVICE_ERROR_KIND([&] { signedData->Verify(message, detached, VerifyFlag::SignatureOnly); }, kind);
    // Nothing of a refused message is kept: no signer, nothing to co-sign,
    // and Content() is still what the caller set.
    QCOMPARE(signedData->Signers()->Count(), 0);
    QCOMPARE(signedData->Content().Bytes(), document);
}

// A signature bound to another certificate than the one that verifies it:
// its signed attributes name a different certificate, so the message is not
// what its signer signed.
void TestSignedData::signingCertificateNamesAnother_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("error");

    const QString another = QStringLiteral("A assinatura de \"Ana RSA\" identifica outro certificado: o certificado "
                                           "do signatário não é o que foi assinado.");
    // The signature is made with the RSA key and is valid, but the signed attribute names the EC
    // signer's certificate. A check of the signature alone would pass these messages.
    QTest::newRow("v2 names another certificate")
        << SignedWithAttribute(rsaSigner_, NID_id_smime_aa_signingCertificateV2, SigningCertificateOf(ecSigner_, true))
        << another;
    QTest::newRow("v1 names another certificate")
        << SignedWithAttribute(rsaSigner_, NID_id_smime_aa_signingCertificate, SigningCertificateOf(ecSigner_, false))
        << another;

    // The signer's own hash beside another certificate's issuer and serial
    // (the same issuer, another serial): both must name the signer.
    QByteArray mixed = SigningCertificateOf(ecSigner_, true);
    const X509Ptr ana = X509Of(rsaSigner_);
    const X509Ptr bruno = X509Of(ecSigner_);
    unsigned char anaHash[EVP_MAX_MD_SIZE];
    unsigned char brunoHash[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    QVERIFY(X509_digest(ana.get(), EVP_sha256(), anaHash, &length) == 1);
    QVERIFY(X509_digest(bruno.get(), EVP_sha256(), brunoHash, &length) == 1);
    const QByteArray brunoHashBytes(reinterpret_cast<const char*>(brunoHash), static_cast<int>(length));
    // The hash stands in the DER as its 32 plain bytes, so it can be found and replaced there.
    // Both hashes are SHA-256 and equally long, which keeps all the DER lengths right.
    const qsizetype at = mixed.indexOf(brunoHashBytes);
    QVERIFY(at > 0);
    mixed.replace(at, brunoHashBytes.size(), QByteArray(reinterpret_cast<const char*>(anaHash), static_cast<int>(length)));
    QTest::newRow("v2 with the signer's hash and another serial")
        << SignedWithAttribute(rsaSigner_, NID_id_smime_aa_signingCertificateV2, mixed) << another;

    // The hex is a SEQUENCE of two bytes that holds an empty SEQUENCE: well-formed DER with a list
    // of certificates that has no entry. It binds the signature to nothing and counts as
    // malformed, not as a name that differs.
    QTest::newRow("v2 naming no certificate")
        << SignedWithAttribute(rsaSigner_, NID_id_smime_aa_signingCertificateV2, QByteArray::fromHex("30023000"))
        << "Os atributos assinados de \"Ana RSA\" estão malformados.";
    // The same path with the right certificate passes: the rows above fail
    // for the certificate they name, not for how the message was made.
    QTest::newRow("v2 names the signer") << SignedWithAttribute(rsaSigner_, NID_id_smime_aa_signingCertificateV2,
                                                                SigningCertificateOf(rsaSigner_, true))
                                         << kNoServiceError;
}

void TestSignedData::signingCertificateNamesAnother() {
    QFETCH(QByteArray, message);
    QFETCH(QString, error);
    auto signedData = CoSignedData::Create();
    // For the row that names the right certificate, kNoServiceError stands for a Verify that
    // succeeds.
    QCOMPARE_SERVICE_ERROR([&] { signedData->Verify(message, false, VerifyFlag::SignatureOnly); }, error);
    // openssl refuses the same messages, for the same reason.
    const ToolRun run = RunOpenssl({QStringLiteral("cms"), QStringLiteral("-verify"), QStringLiteral("-cades"),
                                    QStringLiteral("-binary"), QStringLiteral("-inform"), QStringLiteral("DER"),
                                    QStringLiteral("-in"), Write(QStringLiteral("named.p7s"), message),
                                    QStringLiteral("-CAfile"), files_->filePath(QStringLiteral("root-and-intermediate.pem"))});
    // Both sides are true or both false: openssl must accept a message exactly when the service
    // does. This also shows that the refused messages are not merely badly made.
    QCOMPARE(run.exitCode == 0, error == kNoServiceError);
}

// Messages of the right form that still cannot be checked, each because
// something the check needs is missing.
void TestSignedData::messageCannotBeChecked_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("error");
    QTest::addColumn<ErrorKind>("kind");

    const QString dir = files_->path();
    const QByteArray document = QByteArrayLiteral("documento");
    // The stranger is in no store, and -nocerts leaves its certificate out.
    QTest::newRow("signer certificate nowhere")
        << OpensslSigned(document, {"-nodetach", "-nocerts", "-signer", dir + "/stranger.pem", "-inkey", dir + "/stranger.key"})
        << "O certificado do signatário 1 não está na mensagem nem nos repositórios." << ErrorKind::InvalidSignature;

    // A certificate bundle is a SignedData with certificates and no SignerInfo. It parses like a
    // signed message, so the lack of signers has to be noticed on its own, or it would pass with
    // nothing checked.
    const ToolRun bundle = RunOpenssl({"crl2pkcs7", "-nocrl", "-certfile", dir + "/rsa.pem", "-outform", "DER"});
    QTest::newRow("certificate bundle, no signer") << bundle.output << "A mensagem assinada não tem nenhuma assinatura." << ErrorKind::NotSigned;

    // root.pem serves merely as something to encrypt. The result is proper CMS of another type, so
    // Verify must look at the type and not stop at whether the data parse.
    const ToolRun envelope = RunOpenssl({"cms", "-encrypt", "-binary", "-outform", "DER", "-in", dir + "/root.pem",
                                         "-aes-128-cbc", dir + "/rsa.pem"});
    QTest::newRow("envelope") << envelope.output << "Os dados não são uma mensagem assinada." << ErrorKind::NotSigned;
}

void TestSignedData::messageCannotBeChecked() {
    QFETCH(QByteArray, message);
    QFETCH(QString, error);
    QFETCH(ErrorKind, kind);
    // The messages come from openssl runs in the table whose exit codes are not looked at there.
    // An empty one means that the run failed, and Verify would report emptiness instead of the
    // error under test.
    QVERIFY(!message.isEmpty());
    auto signedData = CoSignedData::Create();
    QCOMPARE_SERVICE_ERROR([&] { signedData->Verify(message, false, VerifyFlag::SignatureOnly); }, error);
    QCOMPARE_SERVICE_ERROR_KIND([&] { signedData->Verify(message, false, VerifyFlag::SignatureOnly); }, kind);
}

void TestSignedData::signingRefused_data() {
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<AttributeList>("attributes");
    QTest::addColumn<QString>("error");

    using Attributes = AttributeList;
    // Attribute values travel as QVariant, so a row can also give a value of the wrong type, such
    // as a text for the time or a number for the name.
    const QVariant time(kSigningTime);
    const QVariant name(QStringLiteral("contrato.pdf"));
    // The store has this certificate without its key: signing would need it.
    QTest::newRow("no private key") << "Sem Chave" << Attributes{{AttributeName::SigningTime, time}}
                                    << "O certificado \"Sem Chave\" não tem chave privada.";
    QTest::newRow("signing time as text") << "Ana RSA" << Attributes{{AttributeName::SigningTime, QVariant("2031-03-14")}}
                                          << "O horário da assinatura não é uma data válida.";
    QTest::newRow("signing time invalid") << "Ana RSA" << Attributes{{AttributeName::SigningTime, QVariant(QDateTime())}}
                                          << "O horário da assinatura não é uma data válida.";
    // The same attribute given twice is an error even when both values agree. Taking the first or
    // the last would hide a caller's mistake.
    QTest::newRow("signing time twice") << "Ana RSA"
                                        << Attributes{{AttributeName::SigningTime, time}, {AttributeName::SigningTime, time}}
                                        << "O horário da assinatura foi dado mais de uma vez.";
    QTest::newRow("document name twice") << "Bruno EC"
                                         << Attributes{{AttributeName::DocumentName, name}, {AttributeName::DocumentName, name}}
                                         << "O nome do documento foi dado mais de uma vez.";
    QTest::newRow("document name not text") << "Bruno EC" << Attributes{{AttributeName::DocumentName, QVariant(42)}}
                                            << "O nome do documento não é um texto.";
    // Nothing in this format carries a description: refused, not dropped.
    QTest::newRow("document description") << "Bruno EC"
                                          << Attributes{{AttributeName::DocumentDescription, name}}
                                          << "A descrição do documento não pode ser incluída nesta assinatura.";
}

void TestSignedData::signingRefused() {
    QFETCH(QString, certificate);
    QFETCH(AttributeList, attributes);
    QFETCH(QString, error);

    // The signer is put together by hand, since SignerFor adds a valid time and a name to every
    // signer and would spoil the rows about a missing, doubled or wrong attribute.
    auto signer = CoSigner::Create();
    signer->SetCertificate(Personal(certificate));
    for (const auto& [name, value] : attributes) {
        auto attribute = CoAttribute::Create();
        attribute->SetName(name);
        // Setting a wrong value succeeds; it is Sign that judges the attributes, because whether
        // one is repeated can be told only when all of them are there.
        attribute->SetValue(value);
        signer->AuthenticatedAttributes()->Add(attribute);
    }
    auto signedData = CoSignedData::Create();
    signedData->SetContent(ContentString::FromBytes("documento"));
    // Attached and detached signing must refuse alike, so the form of the message makes no
    // difference to what is checked.
    QCOMPARE_SERVICE_ERROR([&] { signedData->Sign(signer, false, Encoding::Binary); }, error);
    QCOMPARE_SERVICE_ERROR([&] { signedData->Sign(signer, true, Encoding::Binary); }, error);
}

void TestSignedData::certificateCheckOfVerify() {
    // Chains are built as of the signing time for the rest of this test, whatever the day it runs
    // on. cleanup resets the clock.
    SetClock([] { return kSigningTime; });
    // Set before the first AddToStore, so the stores are filled again even if a check below ends
    // the test early.
    storesChanged_ = true;
    // The chain comes with the message (chain except root): a trusted root
    // in "Root" and the intermediate taken from the message.
    AddToStore(QStringLiteral("My"), stranger_.certificateDer, stranger_.privateKeyDer);
    const QByteArray message = Signed("documento", QStringLiteral("Carla Estranha"), false, IncludeOption::ChainExceptRoot);
    auto signedData = CoSignedData::Create();
    // Succeeds here with the usual stores, where the root is in "Root"; the steps below take
    // pieces away one after another.
    signedData->Verify(message, false, VerifyFlag::SignatureAndCertificate);

    // With the intermediate in no store, a chain built afterwards for that
    // signer, as the verification command builds one, finds it in the
    // message; the same certificate from elsewhere has a partial chain.
    storetest::UseFreshStores();
    AddToStore(QStringLiteral("Root"), root_.certificateDer);
    // Verified again after the stores were replaced, so that the certificate used in the next line
    // comes from a message read under the new stores.
    signedData->Verify(message, false, VerifyFlag::SignatureOnly);
    QVERIFY(CoChain::Create()->Build(As<ISigner2>(signedData->Signers()->Item(1))->Certificate()));
    // This certificate has the same bytes but no message behind it, and the intermediate is in no
    // store now. The chain stops after the first certificate and Build reports failure.
    QVERIFY(!CoChain::Create()->Build(Certificate::FromDer(stranger_.certificateDer)));

    // Without the root in "Root" the same message is refused with flag 1
    // and still accepted with flag 0 (signature only).
    storetest::UseFreshStores();
    // A certificate in "My" is a personal one and not a trust anchor: having the signer there does
    // not make its chain trusted.
    AddToStore(QStringLiteral("My"), stranger_.certificateDer, stranger_.privateKeyDer);
    QCOMPARE_SERVICE_ERROR([&] { signedData->Verify(message, false, VerifyFlag::SignatureAndCertificate); },
                           QStringLiteral("O certificado de \"Carla Estranha\" não é confiável."));
    signedData->Verify(message, false, VerifyFlag::SignatureOnly);
    // The flag is checked even though the same message has just been accepted. An unknown flag is
    // an error and is not read as one of the two known ones.
    QCOMPARE_SERVICE_ERROR([&] { signedData->Verify(message, false, 2); },
                           QStringLiteral("Opção de verificação inválida: 2."));
    QCOMPARE_SERVICE_ERROR_KIND([&] { signedData->Verify(message, false, VerifyFlag::SignatureAndCertificate); },
                                ErrorKind::InvalidSignature);
    // An unknown flag has another kind than an untrusted certificate: it is the call that is wrong
    // and not the message.
    QCOMPARE_SERVICE_ERROR_KIND([&] { signedData->Verify(message, false, 2); }, ErrorKind::UnsupportedChoice);
}

// Values outside what the service knows are refused where they are set.
void TestSignedData::invalidValues() {
    QCOMPARE_SERVICE_ERROR([] { CoAttribute::Create()->SetName(3); }, QStringLiteral("Nome de atributo inválido: 3."));
    // The setter refuses the value at once, so a signer cannot carry an invalid option as far as
    // Sign.
    QCOMPARE_SERVICE_ERROR([] { CoSigner::Create()->SetOptions(3); },
                           QStringLiteral("Opção de inclusão de certificados inválida: 3."));
    auto signedData = CoSignedData::Create();
    // The encoding is an argument of Sign and has no setter, so it is refused in the call; the
    // signer given is a valid one.
    QCOMPARE_SERVICE_ERROR([&] { signedData->Sign(SignerFor(QStringLiteral("Ana RSA")), false, 2); },
                           QStringLiteral("Codificação inválida: 2."));
    QCOMPARE_SERVICE_ERROR([&] { signedData->Sign(nullptr, false, Encoding::Binary); },
                           QStringLiteral("Nenhum signatário foi dado para assinar."));
    // A signer object exists here but has no certificate, which gets its own message, apart from
    // that of the null signer above.
    QCOMPARE_SERVICE_ERROR([&] { signedData->Sign(CoSigner::Create(), false, Encoding::Binary); },
                           QStringLiteral("O signatário não tem certificado."));
}

QTEST_GUILESS_MAIN(TestSignedData)
#include "tst_signeddata.moc"
