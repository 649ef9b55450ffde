// PDF signatures against the peers: every kind of file signed once and
// twice is valid to pdfsig (with NSS trusting the test root), clean to
// qpdf --check and keeps its earlier bytes; a timestamp from the test
// authority; and the files the service refuses to sign, each with its
// reason.

#include "CertService.h"
#include "CertServiceError.h"
#include "PdfFixtures.h"
#include "PdfSignatures.h"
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
#include <QTemporaryDir>
#include <QTest>

using namespace certservice;
using pdffixtures::Kind;
using testpki::Issued;

namespace {

ContentString LockedContent(const QString& path) {
    ReadableFile file = OpenSharedLocked(path);
    const qint64 size = file.status().st_size;
    return ContentString::FromLockedFile(file.release(), path, size);
}

}  // namespace

class TestPdfSignatures : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void signedOnceAndTwice_data();
    void signedOnceAndTwice();
    void timestamped();
    void refused_data();
    void refused();

private:
    QString Path(const QString& name) const { return files_->filePath(name); }
    std::shared_ptr<ISigner2> SignerFor(const QString& simpleName, const QStringList& servers = {}) const;
    PdfSignatureMade Sign(const QString& in, const QString& out, const QString& who, const QString& field = {},
                          const QStringList& servers = {}) const;
    void RequirePeersAgree(const QString& path, int signatures) const;

    std::unique_ptr<QTemporaryDir> files_;
    Issued root_;
    Issued intermediate_;
    Issued ana_;    // RSA
    Issued bruno_;  // EC
    std::unique_ptr<testtsa::TestTsa> tsa_;
};

void TestPdfSignatures::initTestCase() {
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
    AddToStore(QStringLiteral("My"), ana_.certificateDer, ana_.privateKeyDer);
    AddToStore(QStringLiteral("My"), bruno_.certificateDer, bruno_.privateKeyDer);
    SetTimestampTimeout(std::chrono::milliseconds(5000));

    // pdfsig's trust: an NSS database with the test root.
    testfiles::WriteAll(Path(QStringLiteral("root.pem")), root_.certificatePem().toLatin1());
    QDir().mkpath(Path(QStringLiteral("nss")));
    QCOMPARE(pdffixtures::Tool(QStringLiteral("certutil"),
                               {QStringLiteral("-N"), QStringLiteral("--empty-password"), QStringLiteral("-d"),
                                Path(QStringLiteral("nss"))}).exitCode, 0);
    QCOMPARE(pdffixtures::Tool(QStringLiteral("certutil"),
                               {QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("C,C,C"),
                                QStringLiteral("-n"), QStringLiteral("raiz"), QStringLiteral("-i"),
                                Path(QStringLiteral("root.pem")), QStringLiteral("-d"),
                                Path(QStringLiteral("nss"))}).exitCode, 0);
}

std::shared_ptr<ISigner2> TestPdfSignatures::SignerFor(const QString& simpleName, const QStringList& servers) const {
    const auto certificates = storetest::OpenStore(QStringLiteral("My"))->Certificates();
    auto signer = CoSigner::Create();
    for (int i = 1; i <= certificates->Count(); ++i) {
        auto certificate = As<ICertificate2>(certificates->Item(i));
        if (certificate->GetInfo(CertInfo::SubjectSimpleName) == simpleName) {
            signer->SetCertificate(certificate);
        }
    }
    signer->SetOptions(IncludeOption::ChainExceptRoot);
    signer->SetTimestampServers(servers);
    return signer;
}

PdfSignatureMade TestPdfSignatures::Sign(const QString& in, const QString& out, const QString& who,
                                         const QString& field, const QStringList& servers) const {
    return SignPdf(LockedContent(in), SignerFor(who, servers), {field}, out);
}

void TestPdfSignatures::RequirePeersAgree(const QString& path, int signatures) const {
    const auto check = pdffixtures::Tool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    QVERIFY2(check.exitCode == 0 && !check.output.contains(QStringLiteral("WARNING")), qPrintable(check.output));
    const auto sig = pdffixtures::Tool(QStringLiteral("pdfsig"),
                                       {QStringLiteral("-nssdir"), Path(QStringLiteral("nss")), path});
    QVERIFY2(sig.exitCode == 0, qPrintable(sig.output));
    for (const QString& line : {QStringLiteral("Signature Validation: Signature is Valid."),
                                QStringLiteral("Certificate Validation: Certificate is Trusted."),
                                QStringLiteral("Signature Type: ETSI.CAdES.detached")}) {
        QVERIFY2(sig.output.count(line) == signatures, qPrintable(sig.output));
    }
    // Only the last covers the whole file; each earlier one its revision.
    const qsizetype last = sig.output.lastIndexOf(QStringLiteral("Signature #"));
    QVERIFY2(sig.output.indexOf(QStringLiteral("Total document signed"), last) > 0, qPrintable(sig.output));
    QVERIFY2(sig.output.count(QStringLiteral("Total document signed")) == 1, qPrintable(sig.output));
}

void TestPdfSignatures::signedOnceAndTwice_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("field");
    QTest::newRow("tabela") << Kind::Table << QString();
    QTest::newRow("fluxo") << Kind::Stream << QString();
    QTest::newRow("linearizado") << Kind::Linearized << QString();
    QTest::newRow("já atualizado") << Kind::Updated << QString();
    QTest::newRow("campo vazio") << Kind::EmptyField << QStringLiteral("Testemunha");
}

void TestPdfSignatures::signedOnceAndTwice() {
    QFETCH(Kind, kind);
    QFETCH(QString, field);
    const QString original = Path(QStringLiteral("%1.pdf").arg(QTest::currentDataTag()));
    const QString once = Path(QStringLiteral("%1-1.pdf").arg(QTest::currentDataTag()));
    const QString twice = Path(QStringLiteral("%1-2.pdf").arg(QTest::currentDataTag()));
    pdffixtures::Write(kind, original);
    const QByteArray before = testfiles::ReadRequired(original);

    const PdfSignatureMade first = Sign(original, once, QStringLiteral("Ana Luíza Conceição"), field);
    QCOMPARE(first.fieldName, field.isEmpty() ? QStringLiteral("Assinatura 1") : field);
    const QByteArray signedOnce = testfiles::ReadRequired(once);
    QCOMPARE(first.size, signedOnce.size());
    QVERIFY(signedOnce.startsWith(before));
    QCOMPARE(testfiles::ReadRequired(original), before);
    RequirePeersAgree(once, 1);
    if (QTest::currentTestFailed()) {
        return;
    }

    const PdfSignatureMade second = Sign(once, twice, QStringLiteral("Bruno Araújo"));
    QCOMPARE(second.fieldName, field.isEmpty() ? QStringLiteral("Assinatura 2") : QStringLiteral("Assinatura 1"));
    QVERIFY(testfiles::ReadRequired(twice).startsWith(signedOnce));
    RequirePeersAgree(twice, 2);
}

void TestPdfSignatures::timestamped() {
    const QString original = Path(QStringLiteral("carimbo.pdf"));
    const QString out = Path(QStringLiteral("carimbo-assinado.pdf"));
    pdffixtures::Write(Kind::Stream, original);
    const int requests = tsa_->RequestCount();
    Sign(original, out, QStringLiteral("Ana Luíza Conceição"), {}, {tsa_->Url()});
    QCOMPARE(tsa_->RequestCount(), requests + 1);  // the room kept for the token sufficed
    RequirePeersAgree(out, 1);
}

void TestPdfSignatures::refused_data() {
    QTest::addColumn<QByteArray>("qpdfOptions");  // how the file is made from a good one; empty: written below
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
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
        QCOMPARE(pdffixtures::Tool(QStringLiteral("qpdf"), QStringList{good} + options + QStringList{path}).exitCode, 0);
    } else if (bytes == "xref-damaged") {
        // Every offset of the table one byte off: qpdf reads it only by
        // rebuilding the table from the objects.
        QByteArray pdf = testfiles::ReadRequired(good);
        pdf.insert(pdf.indexOf(" 0 obj") - 1, ' ');
        testfiles::WriteAll(path, pdf);
    } else {
        testfiles::WriteAll(path, bytes);
    }
    try {
        Sign(path, out, QStringLiteral("Ana Luíza Conceição"));
        QFAIL("signed");
    } catch (const CertServiceError& failure) {
        QCOMPARE(int(failure.kind()), kind);
        QCOMPARE(failure.message(), message);
    }
    QVERIFY(!QFile::exists(out));
}

QTEST_MAIN(TestPdfSignatures)
#include "tst_pdf_signatures.moc"
