// PDF signatures against the peers: every kind of file signed once and
// twice is valid to pdfsig (with NSS trusting the test root), clean to
// qpdf --check and keeps its earlier bytes; a timestamp from the test
// authority; and the files the service refuses to sign, each with its
// reason.

#include "CertService.h"
#include "CertServiceError.h"
#include "PdfFixtures.h"
#include "PdfSignatures.h"
#include "OpenSslPtr.h"
#include "ServiceEnvironment.h"
#include "ServiceErrors.h"
#include "SharedLockedFile.h"
#include "StoreAdmin.h"
#include "TestFiles.h"
#include "TestPki.h"
#include "TestStores.h"
#include "TestTsa.h"
#include "Timestamps.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/cms.h>

using namespace certservice;
using pdffixtures::Kind;
using testpki::Issued;

namespace {

// The size is read before the call because release() is an argument of that same call, and the
// order in which arguments are evaluated is not fixed.
ContentString LockedContent(const QString& path) {
    ReadableFile file = OpenSharedLocked(path);
    const qint64 size = file.status().st_size;
    return ContentString::FromLockedFile(file.release(), path, size);
}

}  // namespace

// The stores, certificates and timestamp server are set up once and shared by all tests, while
// each test writes PDFs under names of its own in files_. Helpers that use the QtTest macros
// return only from themselves on failure, so a caller that must stop then has to ask
// QTest::currentTestFailed().
class TestPdfSignatures : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void signedOnceAndTwice_data();
    void signedOnceAndTwice();
    void timestamped();
    void refused_data();
    void refused();
    void changedAfterSigning_data();
    void changedAfterSigning();
    void certifiedWithoutChanges();
    void signaturesNotChecked_data();
    void signaturesNotChecked();
    void opensslPkcs7Verifies();

private:
    // A name inside the temporary folder, which is deleted with its contents when files_ is
    // destroyed.
    QString Path(const QString& name) const { return files_->filePath(name); }
    // An empty server list leaves the signature without a timestamp request.
    std::shared_ptr<ISigner2> SignerFor(const QString& simpleName, const QStringList& servers = {}) const;
    PdfSignatureMade Sign(const QString& in, const QString& out, const QString& who, const QString& field = {},
                          const QStringList& servers = {}) const;
    void RequirePeersAgree(const QString& path, int signatures) const;
    // The table document with a signature field and dictionary written by
    // hand: /ByteRange from range (see signaturesNotChecked_data), /Contents
    // that many zeros.
    QByteArray HandWrittenSignature(const QByteArray& subFilter, const QByteArray& range,
                                    qsizetype contentsLength) const;
    // Our reading of the signatures: each one's CMS message checked over
    // its bytes with the document verification, its signer, what changed
    // after it.
    void RequireVerified(const QString& path, const QStringList& signers,
                         const QList<PdfChangesAfter>& changes) const;

    // Also holds the NSS database and the certificate and key files handed to command line tools.
    std::unique_ptr<QTemporaryDir> files_;
    // The one trust anchor: it goes into the Root store for our own verification and into the NSS
    // database for pdfsig.
    Issued root_;
    Issued intermediate_;
    Issued ana_;    // RSA
    Issued bruno_;  // EC
    // Built from the intermediate, and shared, so its request count keeps growing from test to
    // test.
    std::unique_ptr<testtsa::TestTsa> tsa_;
};

// The order matters: the certificates are issued from the root downwards, the stores are renewed
// before anything is added to them, and the NSS database needs the root's PEM file on disk.
void TestPdfSignatures::initTestCase() {
    // Answers yes to each confirmation, so no test waits for a person.
    SetConfirmHook([](const QString&) { return true; });
    files_ = std::make_unique<QTemporaryDir>(storetest::ScratchFolder() + QStringLiteral("/files-XXXXXX"));
    QVERIFY(files_->isValid());
    root_ = testpki::MakeRoot(QStringLiteral("Raiz Teste"), testpki::KeyKind::Rsa2048);
    intermediate_ = testpki::MakeIntermediate(QStringLiteral("Intermediária Teste"), root_);
    ana_ = testpki::MakeSigner(QStringLiteral("Ana Luíza Conceição"), intermediate_, testpki::KeyKind::Rsa2048);
    bruno_ = testpki::MakeSigner(QStringLiteral("Bruno Araújo"), intermediate_);
    tsa_ = std::make_unique<testtsa::TestTsa>(intermediate_);
    storetest::UseFreshStores();
    AddToStore(QStringLiteral("Root"), root_.certificateDer);
    AddToStore(QStringLiteral("CA"), intermediate_.certificateDer);
    // Only the two signers come with private keys. SignerFor looks them up in this store by name,
    // so their simple names must stay distinct.
    AddToStore(QStringLiteral("My"), ana_.certificateDer, ana_.privateKeyDer);
    AddToStore(QStringLiteral("My"), bruno_.certificateDer, bruno_.privateKeyDer);
    SetTimestampTimeout(std::chrono::milliseconds(5000));

    // pdfsig's trust: an NSS database with the test root.
    testfiles::WriteAll(Path(QStringLiteral("root.pem")), root_.certificatePem().toLatin1());
    // certutil creates the database files but expects their folder to exist. The empty password
    // keeps it from prompting.
    QDir().mkpath(Path(QStringLiteral("nss")));
    QCOMPARE(pdffixtures::Tool(QStringLiteral("certutil"),
                               {QStringLiteral("-N"), QStringLiteral("--empty-password"), QStringLiteral("-d"),
                                Path(QStringLiteral("nss"))}).exitCode, 0);
    // The three flags mark the root as a trusted issuer for TLS, e-mail and code signing. The
    // intermediate is not added, so pdfsig can reach the root only if the signature itself carries
    // the intermediate.
    QCOMPARE(pdffixtures::Tool(QStringLiteral("certutil"),
                               {QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("C,C,C"),
                                QStringLiteral("-n"), QStringLiteral("raiz"), QStringLiteral("-i"),
                                Path(QStringLiteral("root.pem")), QStringLiteral("-d"),
                                Path(QStringLiteral("nss"))}).exitCode, 0);
}

// Walks the My store, whose items count from 1. If no certificate has the name, the signer is
// returned without one and the failure shows only when it is used; with two of the same name the
// later one wins.
std::shared_ptr<ISigner2> TestPdfSignatures::SignerFor(const QString& simpleName, const QStringList& servers) const {
    const auto certificates = storetest::OpenStore(QStringLiteral("My"))->Certificates();
    auto signer = CoSigner::Create();
    for (int i = 1; i <= certificates->Count(); ++i) {
        auto certificate = As<ICertificate2>(certificates->Item(i));
        if (certificate->GetInfo(CertInfo::SubjectSimpleName) == simpleName) {
            signer->SetCertificate(certificate);
        }
    }
    // Puts the intermediate into the signature but leaves the root out, since whoever verifies
    // must hold the root already.
    signer->SetOptions(IncludeOption::ChainExceptRoot);
    signer->SetTimestampServers(servers);
    return signer;
}

// An empty field name asks for a new field, which the service names itself; a name that is given
// refers to an empty field already in the document. The input is opened anew for each call, so the
// output of one signing can be the input of the next.
PdfSignatureMade TestPdfSignatures::Sign(const QString& in, const QString& out, const QString& who,
                                         const QString& field, const QStringList& servers) const {
    return SignPdf(LockedContent(in), SignerFor(who, servers), {field}, out);
}

// The peers' text output is what gets checked, so the wording below has to match that of the
// installed tools.
void TestPdfSignatures::RequirePeersAgree(const QString& path, int signatures) const {
    const auto check = pdffixtures::Tool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    // Looks for warnings in the text as well, so a file that qpdf reads with a complaint does not
    // pass.
    QVERIFY2(check.exitCode == 0 && !check.output.contains(QStringLiteral("WARNING")), qPrintable(check.output));
    const auto sig = pdffixtures::Tool(QStringLiteral("pdfsig"),
                                       {QStringLiteral("-nssdir"), Path(QStringLiteral("nss")), path});
    QVERIFY2(sig.exitCode == 0, qPrintable(sig.output));
    // Each line must appear exactly once per signature. With two signatures, a single valid one
    // gives a count of 1 and fails, which a plain search for the text would not notice.
    for (const QString& line : {QStringLiteral("Signature Validation: Signature is Valid."),
                                QStringLiteral("Certificate Validation: Certificate is Trusted."),
                                QStringLiteral("Signature Type: ETSI.CAdES.detached")}) {
        QVERIFY2(sig.output.count(line) == signatures, qPrintable(sig.output));
    }
    // Only the last covers the whole file; each earlier one its revision.
    const qsizetype last = sig.output.lastIndexOf(QStringLiteral("Signature #"));
    // The phrase has to come after the heading of the last signature and, by the next check,
    // appear only once. Together they show that it belongs to the last signature and to no earlier
    // one.
    QVERIFY2(sig.output.indexOf(QStringLiteral("Total document signed"), last) > 0, qPrintable(sig.output));
    QVERIFY2(sig.output.count(QStringLiteral("Total document signed")) == 1, qPrintable(sig.output));
}

// The two lists run in parallel and in the order the signatures are found, so changes needs at
// least as many entries as signers.
void TestPdfSignatures::RequireVerified(const QString& path, const QStringList& signers,
                                        const QList<PdfChangesAfter>& changes) const {
    const std::vector<PdfSignatureFound> found = FindPdfSignatures(LockedContent(path));
    // Must come before the loop, which indexes found by the length of signers.
    QCOMPARE(int(found.size()), signers.size());
    for (int i = 0; i < signers.size(); ++i) {
        QVERIFY2(found[i].problem.isEmpty(), qPrintable(found[i].problem));
        QCOMPARE(found[i].subFilter, QStringLiteral("ETSI.CAdES.detached"));
        // The time here is the one the signature dictionary states, as the message is checked
        // below to hold none.
        QVERIFY(found[i].time.isValid());
        QCOMPARE(int(found[i].changesAfter), int(changes[i]));
        auto signedData = CoSignedData::Create();
        // The message is detached and does not contain the document, so the signed bytes have to
        // be set before Verify is called.
        signedData->SetContent(found[i].signedBytes);
        signedData->Verify(found[i].message, true, VerifyFlag::SignatureAndCertificate);
        const auto signer = As<ISigner2>(signedData->Signers()->Item(1));
        QCOMPARE(signer->Certificate()->GetInfo(CertInfo::SubjectSimpleName), signers[i]);
        // No signing-time attribute (the time of a PDF signature is /M);
        // signing-certificate-v2 there, content type id-data.
        const auto* der = reinterpret_cast<const unsigned char*>(found[i].message.constData());
        // d2i moves the pointer it is given past what it read, so it gets the separate variable
        // der. The smart pointer owns the message, and the signer info taken from it is borrowed
        // and must not be freed.
        const CmsContentInfoPtr cms(d2i_CMS_ContentInfo(nullptr, &der, found[i].message.size()));
        QVERIFY(cms);
        CMS_SignerInfo* signerInfo = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms.get()), 0);
        // The last argument starts the search at the first attribute, and a result of -1 means
        // that there is none of that type. This list counts from 0, unlike Signers() above, which
        // counts from 1.
        QCOMPARE(CMS_signed_get_attr_by_NID(signerInfo, NID_pkcs9_signingTime, -1), -1);
        QVERIFY(CMS_signed_get_attr_by_NID(signerInfo, NID_id_smime_aa_signingCertificateV2, -1) >= 0);
        QCOMPARE(OBJ_obj2nid(CMS_get0_eContentType(cms.get())), NID_pkcs7_data);
    }
}

// The row names also become file names, so they must be unique and valid in a path. Only the row
// with the empty field names a field to sign.
void TestPdfSignatures::signedOnceAndTwice_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("field");
    QTest::newRow("tabela") << Kind::Table << QString();
    QTest::newRow("fluxo") << Kind::Stream << QString();
    QTest::newRow("linearizado") << Kind::Linearized << QString();
    QTest::newRow("já atualizado") << Kind::Updated << QString();
    QTest::newRow("campo vazio") << Kind::EmptyField << QStringLiteral("Testemunha");
    QTest::newRow("híbrido") << Kind::Hybrid << QString();
}

// Signs the file as Ana and then signs that result as Bruno. Both signings have to be pure
// appends, for otherwise the second would break the first one's byte range.
void TestPdfSignatures::signedOnceAndTwice() {
    QFETCH(Kind, kind);
    QFETCH(QString, field);
    const QString original = Path(QStringLiteral("%1.pdf").arg(QTest::currentDataTag()));
    const QString once = Path(QStringLiteral("%1-1.pdf").arg(QTest::currentDataTag()));
    const QString twice = Path(QStringLiteral("%1-2.pdf").arg(QTest::currentDataTag()));
    pdffixtures::Write(kind, original);
    const QByteArray before = testfiles::ReadRequired(original);

    const PdfSignatureMade first = Sign(original, once, QStringLiteral("Ana Luíza Conceição"), field);
    // Without a given field the service makes one and numbers it.
    QCOMPARE(first.fieldName, field.isEmpty() ? QStringLiteral("Assinatura 1") : field);
    const QByteArray signedOnce = testfiles::ReadRequired(once);
    QCOMPARE(first.size, signedOnce.size());
    // The earlier file must be an exact prefix of the signed one. The check after it shows that
    // the input file itself was not written to.
    QVERIFY(signedOnce.startsWith(before));
    QCOMPARE(testfiles::ReadRequired(original), before);
    RequirePeersAgree(once, 1);
    // A failed check inside the helper has only left the helper. Without this the test would go on
    // to sign a file already known to be bad and bury the first message under later ones.
    if (QTest::currentTestFailed()) {
        return;
    }

    const PdfSignatureMade second = Sign(once, twice, QStringLiteral("Bruno Araújo"));
    // In the row with the empty field, the first signature filled "Testemunha" and made no
    // numbered field, so the second one is "Assinatura 1". In the others "Assinatura 1" is taken
    // by then, and the next is 2.
    QCOMPARE(second.fieldName, field.isEmpty() ? QStringLiteral("Assinatura 2") : QStringLiteral("Assinatura 1"));
    QVERIFY(testfiles::ReadRequired(twice).startsWith(signedOnce));
    RequirePeersAgree(twice, 2);
    // What follows Ana's signature is just Bruno's, which counts as a later signature and not as a
    // change to the document. Nothing follows Bruno's.
    RequireVerified(twice, {QStringLiteral("Ana Luíza Conceição"), QStringLiteral("Bruno Araújo")},
                    {PdfChangesAfter::OnlyLaterSignatures, PdfChangesAfter::None});
}

void TestPdfSignatures::timestamped() {
    const QString original = Path(QStringLiteral("carimbo.pdf"));
    const QString out = Path(QStringLiteral("carimbo-assinado.pdf"));
    pdffixtures::Write(Kind::Stream, original);
    // Taken before signing because the server is shared; only the difference means anything.
    const int requests = tsa_->RequestCount();
    Sign(original, out, QStringLiteral("Ana Luíza Conceição"), {}, {tsa_->Url()});
    QCOMPARE(tsa_->RequestCount(), requests + 1);  // the room kept for the token sufficed
    RequirePeersAgree(out, 1);
    RequireVerified(out, {QStringLiteral("Ana Luíza Conceição")}, {PdfChangesAfter::None});
    // The token over the signature, checked as for any document signature.
    const std::vector<PdfSignatureFound> found = FindPdfSignatures(LockedContent(out));
    auto signedData = CoSignedData::Create();
    signedData->SetContent(found[0].signedBytes);
    signedData->Verify(found[0].message, true, VerifyFlag::SignatureAndCertificate);
    // The timestamp is read from the signer after Verify, so it comes out of the message as stored
    // in the file and not from the object that signed.
    const auto timestamp = As<ISigner2>(signedData->Signers()->Item(1))->Timestamp();
    QVERIFY(timestamp);
    // Compares with the test server's own time, which shows that the token's time is used and not
    // this computer's clock.
    QCOMPARE(timestamp->Time(), testtsa::DefaultTime());
}

// A row makes its file in one of three ways: from qpdf options separated by commas, from the
// marker "xref-damaged", or from literal bytes. The expected messages contain the file name, so
// they depend on the path used in the test.
void TestPdfSignatures::refused_data() {
    QTest::addColumn<QByteArray>("qpdfOptions");  // how the file is made from a good one; empty: written below
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    // Splits at the commas into five arguments: --encrypt, the user password, the owner password,
    // the key length in bits, and the -- that ends the encryption options.
    QTest::newRow("criptografado") << QByteArray("--encrypt,usuario,dono,256,--") << QByteArray()
                                   << int(ErrorKind::Input)
                                   << QStringLiteral("O PDF \"recusado.pdf\" está criptografado (protegido por senha) e "
                                                     "não pode ser assinado.");
    QTest::newRow("tabela quebrada") << QByteArray() << QByteArray("xref-damaged") << int(ErrorKind::Damaged)
                                     << QStringLiteral("O PDF \"recusado.pdf\" está danificado: só pode ser lido depois "
                                                       "de reparado, e um arquivo reparado não é assinado. Gere o PDF "
                                                       "de novo a partir do original.");
    QTest::newRow("não é PDF") << QByteArray() << QByteArray("Contrato de locação\n") << int(ErrorKind::Damaged)
                               << QStringLiteral("O arquivo \"recusado.pdf\" não é um PDF válido ou está danificado.");
}

// Expects an error of the right kind with the exact message and no output file. No row may create
// the output, since all of them share its name.
void TestPdfSignatures::refused() {
    QFETCH(QByteArray, qpdfOptions);
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    QFETCH(QString, message);
    const QString good = Path(QStringLiteral("bom.pdf"));
    const QString path = Path(QStringLiteral("recusado.pdf"));
    const QString out = Path(QStringLiteral("recusado-assinado.pdf"));
    pdffixtures::Write(Kind::Table, good);
    if (!qpdfOptions.isEmpty()) {
        QStringList options = QString::fromLatin1(qpdfOptions).split(',');
        // Here the options stand between the input and output names, unlike in the fixtures, and
        // the exit code is checked so that a failed conversion is not mistaken for a refusal.
        QCOMPARE(pdffixtures::Tool(QStringLiteral("qpdf"), QStringList{good} + options + QStringList{path}).exitCode, 0);
    } else if (bytes == "xref-damaged") {
        // Every offset of the table one byte off: qpdf reads it only by
        // rebuilding the table from the objects.
        QByteArray pdf = testfiles::ReadRequired(good);
        // With the first object "1 0 obj" at p, the search finds p + 1 and the space goes in at p,
        // before the number. Everything from there on moves by one byte while the table and
        // startxref keep the old offsets. This relies on the first object's number having a single
        // digit.
        pdf.insert(pdf.indexOf(" 0 obj") - 1, ' ');
        testfiles::WriteAll(path, pdf);
    } else {
        testfiles::WriteAll(path, bytes);
    }
    try {
        Sign(path, out, QStringLiteral("Ana Luíza Conceição"));
        // Reached only when signing did not throw, so an accepted file fails the test.
        QFAIL("signed");
    } catch (const CertServiceError& failure) {
        QCOMPARE(int(failure.kind()), kind);
        QCOMPARE(failure.message(), message);
    }
    // A refusal must leave nothing behind that could be taken for a signed document.
    QVERIFY(!QFile::exists(out));
}

// 0 appends an update after the signature; 1 alters a byte that the signature covers.
void TestPdfSignatures::changedAfterSigning_data() {
    QTest::addColumn<int>("change");
    QTest::newRow("conteúdo da página") << 0;
    QTest::newRow("byte dentro do intervalo") << 1;
}

// The two cases separate two questions that are answered apart: whether the signed bytes still
// match the signature, and whether the document went on changing after them. Each case upsets just
// one of the answers.
void TestPdfSignatures::changedAfterSigning() {
    QFETCH(int, change);
    const QString original = Path(QStringLiteral("alterado.pdf"));
    const QString signedPath = Path(QStringLiteral("alterado-assinado.pdf"));
    const QString changed = Path(QStringLiteral("alterado-depois.pdf"));
    pdffixtures::Write(Kind::Table, original);
    Sign(original, signedPath, QStringLiteral("Ana Luíza Conceição"));
    QByteArray pdf = testfiles::ReadRequired(signedPath);
    if (change == 0) {
        // A new content stream for the first page, appended as an update.
        const auto pages = pdffixtures::Tool(QStringLiteral("qpdf"), {QStringLiteral("--show-pages"), signedPath});
        const int page = QRegularExpression(QStringLiteral("page 1: (\\d+) 0 R")).match(pages.output).captured(1).toInt();
        const auto pageText = pdffixtures::Tool(QStringLiteral("qpdf"),
                                                {QStringLiteral("--show-object=%1").arg(page), signedPath});
        const auto trailer = pdffixtures::Tool(QStringLiteral("qpdf"), {QStringLiteral("--show-object=trailer"), signedPath});
        // Read from the signed file, because signing added objects of its own. The /Size of the
        // unsigned file would give numbers that are now in use.
        const int size = QRegularExpression(QStringLiteral("/Size (\\d+)")).match(trailer.output).captured(1).toInt();
        const int root = QRegularExpression(QStringLiteral("/Root (\\d+)")).match(trailer.output).captured(1).toInt();
        QString newPage = pageText.output.trimmed();
        // The page keeps its number and its other keys and only points to the new content. With
        // /Size 50 the new stream is object 50 and the trailer then says 51.
        newPage.replace(QRegularExpression(QStringLiteral("/Contents \\d+ 0 R")), QStringLiteral("/Contents %1 0 R").arg(size));
        const QByteArray content = "BT /F1 24 Tf 72 700 Td (PAGO) Tj ET";
        // Appending leaves each signed byte in place, so what changes is the document a reader
        // shows and not the signed revision.
        pdf = pdffixtures::AppendUpdate(
            pdf, {{size, "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream"},
                  {page, newPage.toLatin1()}},
            "/Size " + QByteArray::number(size + 1) + " /Root " + QByteArray::number(root) + " 0 R");
    } else {
        // One byte of the page size, inside the signed range.
        const qsizetype where = pdf.indexOf("/MediaBox") + 12;
        // Swaps one byte for another, so the length, the offsets and the byte range all still fit
        // and only the digest can differ. A '1' becomes '2' and anything else '1', so the byte is
        // sure to change.
        pdf[where] = pdf[where] == '1' ? '2' : '1';
    }
    testfiles::WriteAll(changed, pdf);
    const std::vector<PdfSignatureFound> found = FindPdfSignatures(LockedContent(changed));
    QCOMPARE(int(found.size()), 1);
    auto signedData = CoSignedData::Create();
    signedData->SetContent(found[0].signedBytes);
    if (change == 0) {
        // The signature still holds over its revision; the document changed after it.
        QCOMPARE(int(found[0].changesAfter), int(PdfChangesAfter::Other));
        signedData->Verify(found[0].message, true, VerifyFlag::SignatureAndCertificate);
    } else {
        // Nothing was appended, so no later change is reported, and the damage shows only when the
        // message is checked against the bytes.
        QCOMPARE(int(found[0].changesAfter), int(PdfChangesAfter::None));
        QVERIFY_THROWS_EXCEPTION(CertServiceError,
                                 signedData->Verify(found[0].message, true, VerifyFlag::SignatureAndCertificate));
    }
}

// The PDF standard gives P 1 the meaning that no change at all is permitted, and a further
// signature would be one. Signing must therefore be refused before any output is made.
void TestPdfSignatures::certifiedWithoutChanges() {
    // A certification signature (the catalog's /Perms /DocMDP) with P 1.
    const QString original = Path(QStringLiteral("certificado.pdf"));
    pdffixtures::Write(Kind::Table, original);
    const auto trailer = pdffixtures::Tool(QStringLiteral("qpdf"), {QStringLiteral("--show-object=trailer"), original});
    const int size = QRegularExpression(QStringLiteral("/Size (\\d+)")).match(trailer.output).captured(1).toInt();
    const int root = QRegularExpression(QStringLiteral("/Root (\\d+)")).match(trailer.output).captured(1).toInt();
    const auto catalog = pdffixtures::Tool(QStringLiteral("qpdf"), {QStringLiteral("--show-object=%1").arg(root), original});
    QString newCatalog = catalog.output.trimmed();
    // Inserted before the last ">>", which closes the catalog itself, as nested dictionaries close
    // earlier. The reference points to the object added below under the number in size.
    newCatalog.insert(newCatalog.lastIndexOf(QStringLiteral(">>")), QStringLiteral(" /Perms << /DocMDP %1 0 R >> ").arg(size));
    // /Contents and /ByteRange are dummies that could not verify, so the refusal expected here
    // rests on the declared permission and not on a valid certification. The file is read in full
    // before the same path is written again.
    const QByteArray pdf = pdffixtures::AppendUpdate(
        testfiles::ReadRequired(original),
        {{size, "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /ETSI.CAdES.detached /Contents <00> /ByteRange [0 1 2 3] "
                "/Reference [<< /Type /SigRef /TransformMethod /DocMDP /TransformParams << /Type /TransformParams /P 1 "
                "/V /1.2 >> >>] >>"},
         {root, newCatalog.toLatin1()}},
        "/Size " + QByteArray::number(size + 1) + " /Root " + QByteArray::number(root) + " 0 R");
    testfiles::WriteAll(original, pdf);
    try {
        Sign(original, Path(QStringLiteral("certificado-assinado.pdf")), QStringLiteral("Ana Luíza Conceição"));
        QFAIL("signed");
    } catch (const CertServiceError& failure) {
        // A rule of the document is the reason here, not damage or bad input, and callers can tell
        // these apart by the kind.
        QCOMPARE(failure.kind(), ErrorKind::RefusedByPolicy);
        QCOMPARE(failure.message(), QStringLiteral("O PDF \"certificado.pdf\" foi certificado sem permitir "
                                                   "alterações: ele não aceita mais assinaturas."));
    }
}

// Signature dictionaries written by hand into an update: a form this
// program does not check, and byte ranges that do not cover what they must.
void TestPdfSignatures::signaturesNotChecked_data() {
    // HandWrittenSignature fills in the placeholders once the positions are known. Each row
    // departs from a correct signature in one respect, so the expected problem can have only one
    // cause.
    QTest::addColumn<QByteArray>("subFilter");
    // %1 the /Contents' '<', %2 after its '>', %3 the file's size, %4 the
    // rest after %2, %5 a little before %1, %6 a little less than %4.
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<QString>("problem");
    // The byte range is the correct one, so only the form of the signature can be the reason.
    QTest::newRow("adbe.x509.rsa_sha1") << QByteArray("adbe.x509.rsa_sha1") << QByteArray("0 %1 %2 %4")
        << QStringLiteral("Assinatura do tipo adbe.x509.rsa_sha1 não verificada: essa forma antiga assina um resumo "
                          "SHA-1, que não é mais seguro, fora de uma mensagem CMS.");
    QTest::newRow("não começa em 0") << QByteArray("ETSI.CAdES.detached") << QByteArray("1 %1 %2 %4")
        << QStringLiteral("O intervalo de bytes da assinatura não começa no início do arquivo.");
    // The gap begins 4 bytes before the '<', so part of the dictionary outside /Contents would be
    // left unsigned without anyone being told.
    QTest::newRow("deixa de fora mais") << QByteArray("ETSI.CAdES.detached") << QByteArray("0 %5 %2 %4")
        << QStringLiteral("O intervalo de bytes da assinatura não deixa de fora exatamente o seu próprio conteúdo "
                          "(/Contents).");
    // The second part stops 40 bytes before the end of the file, inside the update's closing lines
    // and not at the end of a revision.
    QTest::newRow("não termina numa revisão") << QByteArray("ETSI.CAdES.detached") << QByteArray("0 %1 %2 %6")
        << QStringLiteral("O intervalo de bytes da assinatura não termina onde termina uma revisão do documento.");
}

// Works in two steps, because the byte range depends on positions that exist only once the file is
// laid out: the dictionary is written with blanks in the range's place, and then the numbers are
// put over them without moving anything.
QByteArray TestPdfSignatures::HandWrittenSignature(const QByteArray& subFilter, const QByteArray& range,
                                                  qsizetype contentsLength) const {
    const QString path = Path(QStringLiteral("a-mao.pdf"));
    pdffixtures::Write(Kind::Table, path);
    const auto trailer = pdffixtures::Tool(QStringLiteral("qpdf"), {QStringLiteral("--show-object=trailer"), path});
    const auto pages = pdffixtures::Tool(QStringLiteral("qpdf"), {QStringLiteral("--show-pages"), path});
    const int size = QRegularExpression(QStringLiteral("/Size (\\d+)")).match(trailer.output).captured(1).toInt();
    const int root = QRegularExpression(QStringLiteral("/Root (\\d+)")).match(trailer.output).captured(1).toInt();
    const int page = QRegularExpression(QStringLiteral("page 1: (\\d+) 0 R")).match(pages.output).captured(1).toInt();
    QString catalog = pdffixtures::Tool(QStringLiteral("qpdf"), {QStringLiteral("--show-object=%1").arg(root), path})
                          .output.trimmed();
    // The flags 3 combine the standard's two bits: the document has signatures, and it should only
    // be changed by appending. The signature dictionary is object size and its field is size + 1.
    catalog.insert(catalog.lastIndexOf(QStringLiteral(">>")),
                   QStringLiteral(" /AcroForm << /Fields [%1 0 R] /SigFlags 3 >> ").arg(size + 1));
    const QByteArray contents = "<" + QByteArray(contentsLength, '0') + ">";
    // Four numbers have to fit into these blanks. Even at ten digits each they need only 43
    // characters with the spaces between them.
    const QByteArray placeholder(60, ' ');
    QByteArray pdf = pdffixtures::AppendUpdate(
        testfiles::ReadRequired(path),
        {{size, "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /" + subFilter + " /ByteRange [" + placeholder +
                    "] /Contents " + contents + " >>"},
         {size + 1, "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Feita a m\\343o) /V " + QByteArray::number(size) +
                        " 0 R /Rect [0 0 0 0] /P " + QByteArray::number(page) + " 0 R >>"},
         {root, catalog.toLatin1()}},
        "/Size " + QByteArray::number(size + 2) + " /Root " + QByteArray::number(root) + " 0 R");
    // The search text includes the angle brackets, so before is the position of '<' and after is
    // the one just past '>'. Searching from the end finds the update's own string.
    const qsizetype before = pdf.lastIndexOf(contents);
    const qsizetype after = before + contents.size();
    QByteArray numbers = range;
    // With before 50000, 64 zeros and a file of 51000 bytes, after is 50066 and the rest is 934.
    // The range "0 %1 %2 %4" becomes "0 50000 50066 934", whose second part ends at 50066 + 934 =
    // 51000, the end of the file. %5 is then 49996 and %6 is 894.
    const qint64 values[] = {before, after, pdf.size(), pdf.size() - after, before - 4, pdf.size() - after - 40};
    for (int i = 0; i < 6; ++i) {
        numbers.replace("%" + QByteArray::number(i + 1), QByteArray::number(values[i]));
    }
    // Overwrites exactly as many blanks as there are characters, so the length stays the same and
    // the positions just worked out remain true. The blanks left over are plain white space inside
    // the array.
    pdf.replace(pdf.indexOf(placeholder), numbers.size(), numbers);
    return pdf;
}

// The signature is still listed, with its field name, and the reason it was not checked is put in
// problem instead of being thrown.
void TestPdfSignatures::signaturesNotChecked() {
    QFETCH(QByteArray, subFilter);
    QFETCH(QByteArray, range);
    QFETCH(QString, problem);
    const QString path = Path(QStringLiteral("a-mao.pdf"));
    // The helper writes its base document under this same name and returns the patched bytes
    // before WriteAll replaces it. The zeros are never read as a message here, since the expected
    // problems concern the form and the range.
    testfiles::WriteAll(path, HandWrittenSignature(subFilter, range, 64));
    const std::vector<PdfSignatureFound> found = FindPdfSignatures(LockedContent(path));
    QCOMPARE(int(found.size()), 1);
    QCOMPARE(found[0].fieldName, QStringLiteral("Feita a mão"));
    QCOMPARE(found[0].problem, problem);
}

// adbe.pkcs7.detached made by `openssl cms -sign` over the byte ranges
// (with its signing-time attribute): verified here and by pdfsig.
void TestPdfSignatures::opensslPkcs7Verifies() {
    // Room for 16384 hex digits, which is a message of up to 8192 bytes. The byte range is already
    // filled in, as it must be: it lies inside the bytes about to be signed.
    QByteArray pdf = HandWrittenSignature("adbe.pkcs7.detached", "0 %1 %2 %4", 16384);
    const qsizetype before = pdf.lastIndexOf("<0000");
    const qsizetype after = pdf.indexOf('>', before) + 1;
    // Exactly what the two ranges cover: everything except /Contents with its brackets.
    testfiles::WriteAll(Path(QStringLiteral("faixas.bin")), pdf.left(before) + pdf.mid(after));
    testfiles::WriteAll(Path(QStringLiteral("ana.pem")), ana_.certificatePem().toLatin1());
    testfiles::WriteAll(Path(QStringLiteral("ana.key")), ana_.privateKeyPem().toLatin1());
    testfiles::WriteAll(Path(QStringLiteral("intermediaria.pem")), intermediate_.certificatePem().toLatin1());
    // Without -nodetach the message leaves out the content, as this form requires, and -binary
    // keeps openssl from converting line ends, which would change the digest. The intermediate
    // goes along so that a chain to the root can be built.
    const auto made = pdffixtures::Tool(
        QStringLiteral("openssl"),
        {QStringLiteral("cms"), QStringLiteral("-sign"), QStringLiteral("-binary"), QStringLiteral("-md"),
         QStringLiteral("sha256"), QStringLiteral("-nosmimecap"), QStringLiteral("-in"), Path(QStringLiteral("faixas.bin")),
         QStringLiteral("-signer"), Path(QStringLiteral("ana.pem")), QStringLiteral("-inkey"), Path(QStringLiteral("ana.key")),
         QStringLiteral("-certfile"), Path(QStringLiteral("intermediaria.pem")), QStringLiteral("-outform"),
         QStringLiteral("DER"), QStringLiteral("-out"), Path(QStringLiteral("assinatura.der"))});
    QVERIFY2(made.exitCode == 0, qPrintable(made.output));
    const QByteArray hex = testfiles::ReadRequired(Path(QStringLiteral("assinatura.der"))).toHex();
    QVERIFY(hex.size() <= 16384);
    // Puts the digits over as many zeros. A message of 3000 bytes takes 6000 digits and leaves
    // 10384 zeros behind it as padding, so the file keeps its length and the signed ranges stay as
    // they were.
    pdf.replace(before + 1, hex.size(), hex);
    const QString path = Path(QStringLiteral("openssl.pdf"));
    testfiles::WriteAll(path, pdf);

    const auto sig = pdffixtures::Tool(QStringLiteral("pdfsig"), {QStringLiteral("-nssdir"), Path(QStringLiteral("nss")), path});
    QVERIFY2(sig.output.contains(QStringLiteral("Signature Validation: Signature is Valid.")), qPrintable(sig.output));
    // From here on our own reading is tested on a message another program made, which shows that
    // it does not depend on how this program builds its signatures.
    const std::vector<PdfSignatureFound> found = FindPdfSignatures(LockedContent(path));
    QCOMPARE(int(found.size()), 1);
    QVERIFY2(found[0].problem.isEmpty(), qPrintable(found[0].problem));
    QCOMPARE(found[0].subFilter, QStringLiteral("adbe.pkcs7.detached"));
    // The range reaches the end of the file, so there is nothing after the signature to report.
    QCOMPARE(int(found[0].changesAfter), int(PdfChangesAfter::None));
    auto signedData = CoSignedData::Create();
    signedData->SetContent(found[0].signedBytes);
    signedData->Verify(found[0].message, true, VerifyFlag::SignatureAndCertificate);
    QCOMPARE(As<ISigner2>(signedData->Signers()->Item(1))->Certificate()->GetInfo(CertInfo::SubjectSimpleName),
             QStringLiteral("Ana Luíza Conceição"));
}

// Gives the tests a GUI application, which the fixtures need for laying out text; a main without
// one would not do here.
QTEST_MAIN(TestPdfSignatures)
#include "tst_pdf_signatures.moc"
