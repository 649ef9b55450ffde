// Document signatures with RFC 3161 timestamps (CAdES-T) against the test
// authority on 127.0.0.1 and the openssl command line: the token over each
// signature value checked by `openssl ts -verify`, tokens made by
// `openssl ts -reply` read here, a signer judged at its timestamp's time
// once its certificate has expired, co-signatures that keep every earlier
// timestamp byte for byte, and wrong timestamps refused.

#include "CertService.h"
#include "DerElements.h"
#include "OpenSslPtr.h"
#include "OpensslTool.h"
#include "ServiceEnvironment.h"
#include "ServiceErrors.h"
#include "StoreAdmin.h"
#include "TestPki.h"
#include "TestStores.h"
#include "TestTsa.h"
#include "Timestamps.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/cms.h>

using namespace certservice;
using testpki::Issued;
using testtsa::Answer;

namespace {

// Elisa's certificate ends at 2030-01-01 00:00 UTC. The first two times lie on either side of that
// moment, the third is when the messages are verified. Moving one across the boundary changes what
// judgedAtTheTimestamp expects.
const QDateTime kBeforeExpiry(QDate(2029, 6, 1), QTime(10, 0, 0), Qt::UTC);
const QDateTime kAfterExpiry(QDate(2031, 1, 15), QTime(10, 0, 0), Qt::UTC);
const QDateTime kYearsLater(QDate(2035, 8, 20), QTime(15, 0, 0), Qt::UTC);
// The content of every signature here. It holds non-ASCII bytes and a CRLF, so the openssl
// commands that sign or verify it pass `-binary` to keep it from being converted as text. A
// detached message needs these same bytes again at verification.
const QByteArray kDocument = QByteArrayLiteral("Contrato de locação, assinado em 2029.\r\n");

// d2i moves the pointer it is given past what it has read, so it gets a local one. The decoded
// message keeps its own copy of the data and may outlive the QByteArray.
CmsContentInfoPtr Parsed(const QByteArray& message) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(message.constData());
    return CmsContentInfoPtr(d2i_CMS_ContentInfo(nullptr, &bytes, message.size()));
}

// With a null output pointer i2d allocates the buffer itself. The bytes are copied into the
// QByteArray before that buffer goes back through OPENSSL_free.
QByteArray Encoded(CMS_ContentInfo* message) {
    unsigned char* der = nullptr;
    const int size = i2d_CMS_ContentInfo(message, &der);
    const QByteArray bytes(reinterpret_cast<const char*>(der), size);
    OPENSSL_free(der);
    return bytes;
}

// The result is borrowed from the message: the caller must keep the CMS_ContentInfo alive while
// using it and must not free it. The index counts from 0, while the service's Signers()->Item()
// counts from 1.
CMS_SignerInfo* SignerInfoOf(CMS_ContentInfo* message, int index) {
    return sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(message), index);
}

// These bytes are what a signature timestamp covers, not the document or its digest. They are
// copied out because the decoded message they belong to is freed on return.
QByteArray SignatureValue(const QByteArray& message, int index = 0) {
    const CmsContentInfoPtr cms = Parsed(message);
    const ASN1_OCTET_STRING* value = CMS_SignerInfo_get0_signature(SignerInfoOf(cms.get(), index));
    return QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)), ASN1_STRING_length(value));
}

// The signature-time-stamp token of a signer; empty without one.
QByteArray TokenOf(const QByteArray& message, int index = 0) {
    const CmsContentInfoPtr cms = Parsed(message);
    CMS_SignerInfo* signerInfo = SignerInfoOf(cms.get(), index);
    // The search starts after position -1, that is at the first attribute. A missing attribute
    // gives a negative index, also when the signer has no unsigned attributes at all.
    const int at = CMS_unsigned_get_attr_by_NID(signerInfo, NID_id_smime_aa_timeStampToken, -1);
    if (at < 0) {
        return {};
    }
    // OpenSSL keeps a SEQUENCE value as its complete encoding, tag and length included. The copy
    // is therefore a whole DER token that `openssl ts -token_in` can read and WithTokens can put
    // back unchanged.
    const ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(CMS_unsigned_get_attr(signerInfo, at), 0);
    return QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value->value.sequence)),
                      ASN1_STRING_length(value->value.sequence));
}

// The message with these tokens as the first signer's signature-time-stamp,
// in place of any it had: what openssl cannot add from its command line, and
// what an attacker or a damaged file can make.
QByteArray WithTokens(const QByteArray& message, const QByteArrayList& tokens) {
    // Unsigned attributes lie outside what the signer signed, so exchanging them leaves the
    // signature valid. A later refusal of the message is then about the timestamp, not about the
    // signature.
    const CmsContentInfoPtr cms = Parsed(message);
    CMS_SignerInfo* signerInfo = SignerInfoOf(cms.get(), 0);
    // Each deletion shifts the attributes behind it, so the search begins again from the start
    // every time. The deleted attribute passes to the caller, who has to free it.
    for (int at; (at = CMS_unsigned_get_attr_by_NID(signerInfo, NID_id_smime_aa_timeStampToken, -1)) >= 0;) {
        X509_ATTRIBUTE_free(CMS_unsigned_delete_attr(signerInfo, at));
    }
    // Each token is added by a call of its own, so two tokens are stored and none replaces the
    // other. The bytes go in as an encoded SEQUENCE without being parsed as a token, which lets a
    // damaged one through.
    for (const QByteArray& token : tokens) {
        // QVERIFY returns from its function without a value, so it cannot be used in a helper that
        // returns a message. Ending the run here also keeps a test from going on with a half-made
        // one.
        if (CMS_unsigned_add1_attr_by_NID(signerInfo, NID_id_smime_aa_timeStampToken, V_ASN1_SEQUENCE,
                                          token.constData(), static_cast<int>(token.size())) != 1) {
            qFatal("cannot add a token");
        }
    }
    return Encoded(cms.get());
}

}  // namespace

// The keys, stores and authority are made once and shared by all the tests. What a test changes is
// the service's clock and the authority's answer and time, which cleanup() puts back. The helpers
// read that state when called, so a test sets the clock before it signs or verifies.
class TestDocumentTimestamps : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void timestampAsPeersSeeIt_data();
    void timestampAsPeersSeeIt();
    void opensslTimestampsVerifyHere_data();
    void opensslTimestampsVerifyHere();
    void judgedAtTheTimestamp_data();
    void judgedAtTheTimestamp();
    void coSigningKeepsEarlierTimestamps_data();
    void coSigningKeepsEarlierTimestamps();
    void wrongTimestampsRefused_data();
    void wrongTimestampsRefused();
    void noGoodServerNoSignature();

private:
    QString Write(const QString& name, const QByteArray& bytes) const;
    std::shared_ptr<ICertificate2> Personal(const QString& simpleName) const;
    std::shared_ptr<ISigner2> SignerFor(const QString& simpleName, const QStringList& servers) const;
    QByteArray Signed(const QString& simpleName, bool detached, const QStringList& servers) const;
    std::shared_ptr<ISignedData> Verified(const QByteArray& message, bool detached) const;
    ToolRun OpensslVerifyToken(const QByteArray& token, const QByteArray& signatureValue, const QString& trusted,
                               const QDateTime& at) const;
    // A token made by `openssl ts -reply` (signed by the long-lived
    // authority, at the real time) or by the test authority answering as
    // told, for a signature value.
    QByteArray OpensslToken(const QByteArray& signatureValue, const QString& digest = QStringLiteral("-sha256")) const;
    QByteArray TestTsaToken(const QByteArray& signatureValue, Answer answer) const;

    // Holds the PEM files written once by initTestCase() and the scratch files of the helpers. The
    // directory is removed with this object.
    std::unique_ptr<QTemporaryDir> files_;
    Issued root_;
    Issued intermediate_;
    Issued ana_;     // RSA
    Issued bruno_;   // EC
    Issued elisa_;   // expires on 2030-01-01
    // These three are valid from 2000 to 2099 because the openssl command signs and stamps at the
    // real time, whatever the service's clock says.
    Issued longRoot_;
    Issued longAuthority_;
    Issued longSigner_;
    // Built from intermediate_, and declared last so that it is destroyed before the certificates
    // above.
    std::unique_ptr<testtsa::TestTsa> tsa_;
};

void TestDocumentTimestamps::initTestCase() {
    // Every question put through this hook is answered yes, so adding roots and using keys does
    // not wait for a person.
    SetConfirmHook([](const QString&) { return true; });
    files_ = std::make_unique<QTemporaryDir>(storetest::ScratchFolder() + QStringLiteral("/files-XXXXXX"));
    QVERIFY(files_->isValid());
    root_ = testpki::MakeRoot(QStringLiteral("Raiz Teste"), testpki::KeyKind::Rsa2048);
    intermediate_ = testpki::MakeIntermediate(QStringLiteral("Intermediária Teste"), root_);
    ana_ = testpki::MakeSigner(QStringLiteral("Ana RSA"), intermediate_, testpki::KeyKind::Rsa2048);
    bruno_ = testpki::MakeSigner(QStringLiteral("Bruno EC"), intermediate_);
    // Only the end of the validity is set; its start stays at the profile's default. Signing in
    // 2029 falls inside the period, signing in 2031 outside it.
    testpki::CertificateProfile expiring;
    expiring.subject = {{QStringLiteral("CN"), QStringLiteral("Elisa Expira")}};
    // The profile holds a pointer to its issuer, so the issuer has to be made first and stay in
    // place while Make() runs.
    expiring.issuer = &intermediate_;
    expiring.keyUsage = KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION;
    expiring.notAfter = QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
    elisa_ = testpki::Make(expiring);

    // openssl's authority stamps the real time: its PKI outlives any run.
    testpki::CertificateProfile longLived;
    longLived.notBefore = QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    longLived.notAfter = QDateTime(QDate(2099, 12, 31), QTime(0, 0), Qt::UTC);
    testpki::CertificateProfile root = longLived;
    root.subject = {{QStringLiteral("CN"), QStringLiteral("Raiz Longa")}};
    root.isCa = true;
    root.keyUsage = KU_KEY_CERT_SIGN | KU_CRL_SIGN;
    longRoot_ = testpki::Make(root);
    testpki::CertificateProfile authority = longLived;
    authority.subject = {{QStringLiteral("CN"), QStringLiteral("Carimbadora OpenSSL")}};
    authority.issuer = &longRoot_;
    authority.keyUsage = KU_DIGITAL_SIGNATURE;
    // The timeStamping purpose. RFC 3161 wants it as the sole extended key usage and critical;
    // without either, openssl refuses the certificate as a timestamp signer and `openssl ts
    // -reply` makes no token.
    authority.extendedKeyUsages = {QStringLiteral("1.3.6.1.5.5.7.3.8")};
    authority.extendedKeyUsageCritical = true;
    longAuthority_ = testpki::Make(authority);
    testpki::CertificateProfile signer = longLived;
    signer.subject = {{QStringLiteral("CN"), QStringLiteral("Olga OpenSSL")}};
    signer.issuer = &longRoot_;
    signer.keyUsage = KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION;
    longSigner_ = testpki::Make(signer);

    tsa_ = std::make_unique<testtsa::TestTsa>(intermediate_);
    // Comes before the first AddToStore, so that the certificates below go into the new stores.
    storetest::UseFreshStores();
    AddToStore(QStringLiteral("Root"), root_.certificateDer);
    AddToStore(QStringLiteral("Root"), longRoot_.certificateDer);
    // Messages made here carry just the signer's own certificate, so the service needs the
    // intermediate from this store to reach the root.
    AddToStore(QStringLiteral("CA"), intermediate_.certificateDer);
    // Olga and openssl's authority are left out of the stores on purpose: their certificates must
    // be found in the message and in the token. Only their root is known here.
    for (const Issued* issued : {&ana_, &bruno_, &elisa_}) {
        AddToStore(QStringLiteral("My"), issued->certificateDer, issued->privateKeyDer);
    }
    Write(QStringLiteral("root.pem"), root_.certificatePem().toLatin1());
    // `openssl cms -verify` gets the intermediate from this file, as the message does not carry
    // it. Tokens are checked against root.pem alone, so the authority's intermediate must come
    // inside the token.
    Write(QStringLiteral("chain.pem"), (root_.certificatePem() + intermediate_.certificatePem()).toLatin1());
    Write(QStringLiteral("long-root.pem"), longRoot_.certificatePem().toLatin1());
    Write(QStringLiteral("long-tsa.pem"), longAuthority_.certificatePem().toLatin1());
    Write(QStringLiteral("long-tsa.key"), longAuthority_.privateKeyPem().toLatin1());
    Write(QStringLiteral("olga.pem"), longSigner_.certificatePem().toLatin1());
    Write(QStringLiteral("olga.key"), longSigner_.privateKeyPem().toLatin1());
    // `openssl ts -reply` reads this counter and writes it back advanced, so successive tokens get
    // different serial numbers.
    Write(QStringLiteral("serial"), "01\n");
    // The queries name no policy, so the default one applies. `digests` must list each imprint
    // digest the tests ask for: a query with -sha512 would be rejected if sha512 were missing.
    // `signer_digest` is for the token's own signature and stays SHA-256 whatever the imprint
    // uses.
    Write(QStringLiteral("tsa.cnf"), QStringLiteral("[ tsa ]\ndefault_tsa = tsa_config\n[ tsa_config ]\n"
                                                    "serial = %1/serial\nsigner_digest = sha256\n"
                                                    "default_policy = 1.3.6.1.4.1.99999.2.1\n"
                                                    "digests = sha1, sha256, sha384, sha512\naccuracy = secs:1\n"
                                                    "ess_cert_id_alg = sha256\n")
                                         .arg(files_->path())
                                         .toUtf8());
    SetTimestampTimeout(std::chrono::milliseconds(2000));
}

// QTest calls this after every data row, also when a check failed and the test returned early.
// opensslTimestampsVerifyHere sets no clock of its own and relies on the reset here. It is not
// called after a _data function, which has to clean up for itself.
void TestDocumentTimestamps::cleanup() {
    SetClock({});
    tsa_->SetAnswer(Answer::Good);
    tsa_->SetTime(testtsa::DefaultTime());
}

// Replaces a file of the same name, so a path returned earlier then leads to the new bytes. The
// QFile is closed on return, before a command can be given the path. A short write ends the run
// just as a failed open does.
QString TestDocumentTimestamps::Write(const QString& name, const QByteArray& bytes) const {
    const QString path = files_->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

// Store items count from 1, and the first one whose subject has this simple name is taken, so the
// names given in initTestCase() must differ. qFatal does not return, hence no value after the
// loop.
std::shared_ptr<ICertificate2> TestDocumentTimestamps::Personal(const QString& simpleName) const {
    const auto certificates = storetest::OpenStore(QStringLiteral("My"))->Certificates();
    for (int i = 1; i <= certificates->Count(); ++i) {
        auto certificate = As<ICertificate2>(certificates->Item(i));
        if (certificate->GetInfo(CertInfo::SubjectSimpleName) == simpleName) {
            return certificate;
        }
    }
    qFatal("no certificate %s in My", qPrintable(simpleName));
}

// An empty server list makes a signature without a timestamp. With servers, the request goes out
// while signing, so the authority's answer and time must be set before the signer is used.
std::shared_ptr<ISigner2> TestDocumentTimestamps::SignerFor(const QString& simpleName,
                                                            const QStringList& servers) const {
    auto signer = CoSigner::Create();
    signer->SetCertificate(Personal(simpleName));
    // Keeps the message to the signer's certificate; whoever verifies it must supply the
    // intermediate.
    signer->SetOptions(IncludeOption::EndCertificateOnly);
    auto time = CoAttribute::Create();
    time->SetName(AttributeName::SigningTime);
    // The claimed signing time follows SetClock. It is the signer's word alone: in the \"no
    // timestamp\" row of judgedAtTheTimestamp it says 2029 and the chain still counts as expired.
    time->SetValue(Now());
    signer->AuthenticatedAttributes()->Add(time);
    signer->SetTimestampServers(servers);
    return signer;
}

QByteArray TestDocumentTimestamps::Signed(const QString& simpleName, bool detached, const QStringList& servers) const {
    auto signedData = CoSignedData::Create();
    signedData->SetContent(ContentString::FromBytes(kDocument));
    return signedData->Sign(SignerFor(simpleName, servers), detached, Encoding::Binary);
}

// SignatureOnly leaves the signer's chain unjudged, so a message from an expired signer gets
// through and the test can look at its timestamp and chain separately. Detached content has to be
// set before Verify; an attached message brings its own.
std::shared_ptr<ISignedData> TestDocumentTimestamps::Verified(const QByteArray& message, bool detached) const {
    auto signedData = CoSignedData::Create();
    if (detached) {
        signedData->SetContent(ContentString::FromBytes(kDocument));
    }
    signedData->Verify(message, detached, VerifyFlag::SignatureOnly);
    return signedData;
}

// With `-data` openssl hashes the signature value itself and compares the result with the token's
// imprint. `-token_in` says that the input is a bare token and not a whole response, and `-attime`
// judges the authority's certificates at the given time instead of today.
ToolRun TestDocumentTimestamps::OpensslVerifyToken(const QByteArray& token, const QByteArray& signatureValue,
                                                   const QString& trusted, const QDateTime& at) const {
    return RunOpenssl({"ts", "-verify", "-data", Write(QStringLiteral("signature-value.bin"), signatureValue), "-in",
                       Write(QStringLiteral("token.der"), token), "-token_in", "-CAfile", files_->filePath(trusted),
                       "-attime", QString::number(at.toSecsSinceEpoch())});
}

// Runs both sides of the protocol on files, with no HTTP. `-cert` asks for the authority's
// certificate inside the token, the one place the service can find it, and `-token_out` drops the
// response around the token. An empty result means failure.
QByteArray TestDocumentTimestamps::OpensslToken(const QByteArray& signatureValue, const QString& digest) const {
    const QString query = files_->filePath(QStringLiteral("openssl.tsq"));
    const QString token = files_->filePath(QStringLiteral("openssl-token.der"));
    const ToolRun asked = RunOpenssl({"ts", "-query", "-data", Write(QStringLiteral("value.bin"), signatureValue),
                                      digest, "-cert", "-out", query});
    const ToolRun answered = RunOpenssl({"ts", "-reply", "-config", files_->filePath("tsa.cnf"), "-queryfile", query,
                                         "-signer", files_->filePath("long-tsa.pem"), "-inkey",
                                         files_->filePath("long-tsa.key"), "-chain", files_->filePath("long-root.pem"),
                                         "-token_out", "-out", token});
    // The file names are the same at every call, so the exit codes are checked before reading:
    // after a failure the file could still hold the token of an earlier call.
    if (asked.exitCode != 0 || answered.exitCode != 0) {
        qWarning("openssl ts failed: %s %s", asked.errors.constData(), answered.errors.constData());
        return {};
    }
    QFile file(token);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Asks the authority directly instead of over HTTP, with the answer as an argument, so the mode
// set by SetAnswer plays no part. Its reply is a whole response, from which `openssl ts -reply
// -token_out` takes the token.
QByteArray TestDocumentTimestamps::TestTsaToken(const QByteArray& signatureValue, Answer answer) const {
    const QString query = files_->filePath(QStringLiteral("test.tsq"));
    const ToolRun asked = RunOpenssl({"ts", "-query", "-data", Write(QStringLiteral("value.bin"), signatureValue),
                                      "-sha256", "-cert", "-out", query});
    QFile queryFile(query);
    if (asked.exitCode != 0 || !queryFile.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QString reply = Write(QStringLiteral("test.tsr"), tsa_->Respond(queryFile.readAll(), answer));
    const QString token = files_->filePath(QStringLiteral("test-token.der"));
    const ToolRun extracted = RunOpenssl({"ts", "-reply", "-in", reply, "-token_out", "-out", token});
    QFile file(token);
    return extracted.exitCode == 0 && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ------------------------------------------------- made here, checked there

void TestDocumentTimestamps::timestampAsPeersSeeIt_data() {
    QTest::addColumn<QString>("signer");
    QTest::addColumn<bool>("detached");
    QTest::newRow("RSA, attached") << "Ana RSA" << false;
    QTest::newRow("RSA, detached") << "Ana RSA" << true;
    QTest::newRow("EC, attached") << "Bruno EC" << false;
    QTest::newRow("EC, detached") << "Bruno EC" << true;
}

void TestDocumentTimestamps::timestampAsPeersSeeIt() {
    QFETCH(QString, signer);
    QFETCH(bool, detached);
    // The signing time and the authority's time agree at this moment, and both openssl checks
    // below use it for `-attime`, so the result does not depend on the day of the run.
    SetClock([] { return testtsa::DefaultTime(); });
    const QByteArray message = Signed(signer, detached, {tsa_->Url()});

    // The token is over this signer's signature value, by openssl's reading.
    const QByteArray token = TokenOf(message);
    QVERIFY(!token.isEmpty());
    const ToolRun stamped = OpensslVerifyToken(token, SignatureValue(message), "root.pem", testtsa::DefaultTime());
    QVERIFY2(stamped.exitCode == 0, (stamped.output + stamped.errors).constData());

    // Still CAdES-BES to openssl, the unsigned attribute beside it.
    QStringList verify{"cms", "-verify", "-cades", "-binary", "-inform", "DER", "-in",
                       Write(QStringLiteral("message.p7s"), message), "-CAfile", files_->filePath("chain.pem"),
                       "-attime", QString::number(testtsa::DefaultTime().toSecsSinceEpoch())};
    // A detached message has no content of its own, so openssl needs the document to compare the
    // message digest.
    if (detached) {
        verify << "-content" << Write(QStringLiteral("document.bin"), kDocument);
    }
    const ToolRun cms = RunOpenssl(verify);
    QVERIFY2(cms.exitCode == 0, cms.errors.constData());

    const auto found = As<ISigner2>(Verified(message, detached)->Signers()->Item(1))->Timestamp();
    QVERIFY(found);
    QCOMPARE(found->Time(), testtsa::DefaultTime());
    QCOMPARE(found->AuthorityName(), QStringLiteral("Carimbadora Teste"));
    QVERIFY2(found->IsTrusted(), qPrintable(found->Problem()));
    // The thumbprint is the upper-case hexadecimal SHA-1 of the certificate's DER. Computing it
    // from the authority's own certificate shows that the service picked that one out of the
    // token, not the intermediate.
    QCOMPARE(found->AuthorityCertificate()->Thumbprint(),
             QString::fromLatin1(
                 QCryptographicHash::hash(tsa_->Authority().certificateDer, QCryptographicHash::Sha1).toHex().toUpper()));
}

// ------------------------------------------------- made there, checked here

// A CAdES-BES signature by `openssl cms -sign -cades`, its timestamp by
// `openssl ts -query` and `openssl ts -reply`, put together as CAdES-T;
// older tokens' SHA-1 imprints are read too.
void TestDocumentTimestamps::opensslTimestampsVerifyHere_data() {
    // The values are passed as they stand to `openssl ts -query` and choose the digest of the
    // imprint.
    QTest::addColumn<QString>("digest");
    QTest::newRow("SHA-256") << "-sha256";
    QTest::newRow("SHA-512") << "-sha512";
    QTest::newRow("SHA-1") << "-sha1";
}

void TestDocumentTimestamps::opensslTimestampsVerifyHere() {
    QFETCH(QString, digest);
    const QString in = Write(QStringLiteral("openssl-document.bin"), kDocument);
    const QString out = files_->filePath(QStringLiteral("openssl.p7s"));
    // `-cades` adds the signing-certificate attribute that makes this CAdES-BES, and `-nodetach`
    // embeds the document, which is why it is verified as attached below.
    const ToolRun signedByOpenssl = RunOpenssl({"cms", "-sign", "-cades", "-binary", "-nodetach", "-outform", "DER",
                                                "-in", in, "-out", out, "-signer", files_->filePath("olga.pem"),
                                                "-inkey", files_->filePath("olga.key")});
    QVERIFY2(signedByOpenssl.exitCode == 0, signedByOpenssl.errors.constData());
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray plain = file.readAll();
    // The token needs the finished signature value, so the order is fixed: sign, stamp that value,
    // then add the token as an unsigned attribute.
    const QByteArray token = OpensslToken(SignatureValue(plain), digest);
    QVERIFY(!token.isEmpty());
    // The token's time is in whole seconds and was taken before this line. Stamped at 12:00:03.9
    // it reads 12:00:03; if this line runs at 12:00:04.2, the lower bound is 11:59:59.2 and the
    // token passes.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-5);
    const QByteArray message = WithTokens(plain, {token});

    const auto found = As<ISigner2>(Verified(message, false)->Signers()->Item(1))->Timestamp();
    QVERIFY(found);
    QCOMPARE(found->AuthorityName(), QStringLiteral("Carimbadora OpenSSL"));
    QVERIFY2(found->IsTrusted(), qPrintable(found->Problem()));
    QVERIFY(found->Time() >= before && found->Time() <= QDateTime::currentDateTimeUtc().addSecs(5));
}

// ------------------------------------------------- the time a signer is judged at

// Elisa's certificate expired on 2030-01-01; every signature is verified in
// 2035. A trusted timestamp inside her validity dates the signature; one
// after it, none at all, or one from an authority not trusted here leave
// the chain judged now, and expired.
void TestDocumentTimestamps::judgedAtTheTimestamp_data() {
    QTest::addColumn<QDateTime>("signedAt");
    QTest::addColumn<int>("timestamp");  // 0 none, 1 from the authority, 2 untrusted
    QTest::addColumn<bool>("trusted");
    QTest::newRow("timestamp inside the validity") << kBeforeExpiry << 1 << true;
    QTest::newRow("no timestamp") << kBeforeExpiry << 0 << false;
    QTest::newRow("timestamp after the expiry") << kAfterExpiry << 1 << false;
    QTest::newRow("timestamp by an untrusted authority") << kBeforeExpiry << 2 << false;
}

void TestDocumentTimestamps::judgedAtTheTimestamp() {
    QFETCH(QDateTime, signedAt);
    QFETCH(int, timestamp);
    QFETCH(bool, trusted);
    // Captured by value, because the clock stays installed after this function's locals are gone
    // if a check returns early.
    SetClock([signedAt] { return signedAt; });
    tsa_->SetTime(signedAt);
    // For the untrusted case the message is signed without a server first. Its signature value
    // then exists, and a token over it can be made and added by hand.
    QByteArray message = Signed(QStringLiteral("Elisa Expira"), false, timestamp == 1 ? QStringList{tsa_->Url()} : QStringList{});
    if (timestamp == 2) {
        message = WithTokens(message, {TestTsaToken(SignatureValue(message), Answer::UntrustedAuthority)});
    }

    // From here on the service takes it to be 2035, past the end of Elisa's certificate. Set any
    // later, the message would be verified at its signing time and the rows would not differ by
    // their timestamp.
    SetClock([] { return kYearsLater; });
    const auto signer = As<ISigner2>(Verified(message, false)->Signers()->Item(1));
    // Whether a timestamp is there and whether it is trusted are separate answers: an untrusted
    // one is still reported, with its problem, and does not make Verify fail.
    QCOMPARE(static_cast<bool>(signer->Timestamp()), timestamp != 0);
    if (timestamp == 2) {
        QVERIFY(!signer->Timestamp()->IsTrusted());
        QCOMPARE(signer->Timestamp()->Problem(), QStringLiteral("o certificado do servidor não é confiável: raiz não confiável"));
    }
    const auto chain = CoChain::Create();
    // The certificate comes from the verified signer, and that origin is what lets the timestamp
    // date it. Signed and stamped on 2029-06-01, it is judged on that day and passes; stamped on
    // 2031-01-15, it is judged in 2035 and fails.
    QCOMPARE(chain->Build(signer->Certificate()), trusted);
    // The status must equal NotTimeValid exactly, so a chain that failed for another reason, such
    // as a missing issuer, would not pass for an expired one.
    QCOMPARE(chain->Status(1), trusted ? TrustStatus::NoError : TrustStatus::NotTimeValid);
    // The same certificate out of a store, with no signature to date it, is
    // expired now whatever the message said.
    QVERIFY(!CoChain::Create()->Build(Personal(QStringLiteral("Elisa Expira"))));
}

// ---------------------------------------------------------------- co-signing

void TestDocumentTimestamps::coSigningKeepsEarlierTimestamps_data() {
    // The openssl row is attached because the command below signs with `-nodetach`.
    QTest::addColumn<bool>("detached");
    QTest::addColumn<bool>("opensslFirst");
    QTest::addColumn<bool>("coSignerStamped");
    QTest::newRow("attached, both stamped") << false << false << true;
    QTest::newRow("detached, both stamped") << true << false << true;
    QTest::newRow("attached, co-signer without timestamp") << false << false << false;
    QTest::newRow("openssl's signature and token first") << false << true << true;
}

void TestDocumentTimestamps::coSigningKeepsEarlierTimestamps() {
    QFETCH(bool, detached);
    QFETCH(bool, opensslFirst);
    QFETCH(bool, coSignerStamped);
    // The service signs at this time, but openssl's token bears the real one. That authority's
    // certificates are valid from 2000 to 2099, so its token can be judged at its own time.
    SetClock([] { return testtsa::DefaultTime(); });
    QByteArray first;
    if (opensslFirst) {
        const ToolRun made = RunOpenssl({"cms", "-sign", "-cades", "-binary", "-nodetach", "-outform", "DER", "-in",
                                         Write(QStringLiteral("doc.bin"), kDocument), "-out",
                                         files_->filePath("first.p7s"), "-signer", files_->filePath("olga.pem"),
                                         "-inkey", files_->filePath("olga.key")});
        QVERIFY2(made.exitCode == 0, made.errors.constData());
        QFile file(files_->filePath("first.p7s"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray plain = file.readAll();
        first = WithTokens(plain, {OpensslToken(SignatureValue(plain))});
    } else {
        first = Signed(QStringLiteral("Bruno EC"), detached, {tsa_->Url()});
    }
    const QByteArray firstToken = TokenOf(first);
    QVERIFY(!firstToken.isEmpty());

    // CoSign adds to the message that this same object verified last, so the call to Verify must
    // come first.
    const auto signedData = Verified(first, detached);
    const QByteArray coSigned = signedData->CoSign(
        SignerFor(QStringLiteral("Ana RSA"), coSignerStamped ? QStringList{tsa_->Url()} : QStringList{}),
        Encoding::Binary);

    const QByteArrayList before = SignerInfoEncodings(first);
    const QByteArrayList after = SignerInfoEncodings(coSigned);
    QCOMPARE(after.size(), 2);
    // The signers form a DER SET, ordered by their encodings and not by when they signed. The new
    // signer can come first, so both positions are searched here and below.
    QVERIFY2(after.contains(before.first()), "the first SignerInfo, its timestamp included, changed");
    QVERIFY(after.first().contains(firstToken) || after.last().contains(firstToken));

    const auto verified = Verified(coSigned, detached);
    int stamped = 0;
    // Verifying again shows that each token still belongs to its signer: one moved to the other
    // signer would cover the wrong signature value. With a stamped co-signer the count is 2,
    // without one it stays 1.
    for (int i = 1; i <= verified->Signers()->Count(); ++i) {
        const auto timestamp = As<ISigner2>(verified->Signers()->Item(i))->Timestamp();
        if (timestamp) {
            QVERIFY2(timestamp->IsTrusted(), qPrintable(timestamp->Problem()));
            ++stamped;
        }
    }
    QCOMPARE(stamped, coSignerStamped ? 2 : 1);
}

// ------------------------------------------------------------ wrong timestamps

void TestDocumentTimestamps::wrongTimestampsRefused_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("error");

    // The messages are made while the rows are being built, before a test body has run, so the
    // clock has to be set here as well.
    SetClock([] { return testtsa::DefaultTime(); });
    const QByteArray stamped = Signed(QStringLiteral("Ana RSA"), false, {tsa_->Url()});
    // Another signer's: an RSA signature of the same attributes at the same
    // time would be the same bytes.
    const QByteArray other = Signed(QStringLiteral("Bruno EC"), false, {tsa_->Url()});
    const QByteArray token = TokenOf(stamped);
    const QString prefix = QStringLiteral("O carimbo do tempo da assinatura de \"Ana RSA\" não vale para ela: ");

    // This token is intact and comes from the trusted authority, but its imprint is of Bruno's
    // signature value. Nothing but the comparison with Ana's value can refuse it.
    QTest::newRow("another signature's token") << WithTokens(stamped, {TokenOf(other)})
                                               << prefix + "o resumo carimbado é de outros dados.";
    // The token's signature is its last field: its last byte changed.
    QByteArray damagedToken = token;
    // Flipping one bit always changes the byte and keeps the token's length and DER structure. It
    // still decodes, and the failure is left to the check of the authority's signature.
    damagedToken[damagedToken.size() - 1] = static_cast<char>(damagedToken.back() ^ 0x01);
    QTest::newRow("authority's signature changed") << WithTokens(stamped, {damagedToken})
                                                   << prefix + "a assinatura do servidor no carimbo é inválida.";
    QTest::newRow("not a token") << WithTokens(stamped, {QByteArray::fromHex("3003020101")})
                                 << prefix + "o carimbo está danificado.";
    // The same good token twice: each would pass by itself, so the refusal is about their number.
    // This error does not start with the shared prefix.
    QTest::newRow("two timestamps") << WithTokens(stamped, {token, token})
                                    << "O carimbo do tempo da assinatura de \"Ana RSA\" está malformado.";
    // The control: the unchanged message verifies, so the errors above come from the changes made
    // to it.
    QTest::newRow("its own token") << stamped << kNoServiceError;
    // cleanup() does not follow a _data function, so the clock is dropped here and set again by
    // each row.
    SetClock({});
}

void TestDocumentTimestamps::wrongTimestampsRefused() {
    QFETCH(QByteArray, message);
    QFETCH(QString, error);
    SetClock([] { return testtsa::DefaultTime(); });
    auto signedData = CoSignedData::Create();
    QCOMPARE_SERVICE_ERROR([&] { signedData->Verify(message, false, VerifyFlag::SignatureOnly); }, error);
}

// No good answer, no signature: the error names each server and its reason,
// and a co-signature leaves nothing to encode.
void TestDocumentTimestamps::noGoodServerNoSignature() {
    SetClock([] { return testtsa::DefaultTime(); });
    tsa_->SetAnswer(Answer::Rejection);
    // With one server in the list the message holds one address and one reason. The quoted English
    // text is what the authority sent with its rejection.
    const QString expected = QStringLiteral("Nenhum servidor de carimbo do tempo deu um carimbo válido; nada foi "
                                            "gravado. %1: o servidor recusou o pedido (recusado: \"Requested policy "
                                            "is not supported.\").")
                                 .arg(tsa_->Url());
    auto signedData = CoSignedData::Create();
    signedData->SetContent(ContentString::FromBytes(kDocument));
    QCOMPARE_SERVICE_ERROR([&] { signedData->Sign(SignerFor(QStringLiteral("Ana RSA"), {tsa_->Url()}), false, Encoding::Binary); },
                           expected);

    tsa_->SetAnswer(Answer::Good);
    // Signed without a server, so the message to be co-signed does not depend on the authority.
    const QByteArray first = Signed(QStringLiteral("Bruno EC"), false, {});
    const auto coSigning = Verified(first, false);
    tsa_->SetAnswer(Answer::Rejection);
    QCOMPARE_SERVICE_ERROR([&] { coSigning->CoSign(SignerFor(QStringLiteral("Ana RSA"), {tsa_->Url()}), Encoding::Binary); },
                           expected);
    // Without servers no timestamp is needed, and a co-signature like this works in
    // coSigningKeepsEarlierTimestamps. It fails here because the refused CoSign before it dropped
    // the verified message; the object needs another Verify before it can co-sign.
    QCOMPARE_SERVICE_ERROR([&] { coSigning->CoSign(SignerFor(QStringLiteral("Ana RSA"), {}), Encoding::Binary); },
                           QStringLiteral("Nenhuma mensagem assinada foi verificada para receber a coassinatura."));
}

// Runs the tests under a QCoreApplication, so no display is needed. The .moc file is included
// after it because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDocumentTimestamps)
#include "tst_document_timestamps.moc"
