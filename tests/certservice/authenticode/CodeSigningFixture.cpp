/*
 * Issues a small set of certificates, loads them into fresh stores and writes PEM copies for
 * external programs, so that signatures can be made by the service and examined by other tools.
 * SetUpPki comes first: it resets the stores and sets the confirmation hook and the clock, state
 * that later calls share. TestSigner then takes an issued certificate and looks it up in "My" by
 * thumbprint, which gives the entry stored with its key. WriteSample supplies the unsigned file to
 * sign, or a reason to skip the test, and RunTool runs a peer program and captures its result.
 */
#include "CodeSigningFixture.h"

#include "CodeFiles.h"
#include "ServiceEnvironment.h"
#include "StoreAdmin.h"
#include "TestFiles.h"
#include "TestStores.h"
#include "certificate/Certificate.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringEncoder>

#include <openssl/x509v3.h>

#include <vector>

using namespace certservice;
using testfiles::WriteAll;

namespace codesigning {

namespace {

// The certificate at a thumbprint in "My", as the window takes it.
std::shared_ptr<ICertificate2> FromMy(const QByteArray& der) {
    // A certificate's DER bytes hold no private key. Matching by thumbprint finds the store's own
    // entry for the same certificate, the one AddToStore received together with the key.
    const auto wanted = Certificate::FromDer(der)->Thumbprint();
    const auto certificates = storetest::OpenStore(QStringLiteral("My"))->Certificates();
    // The collection counts from 1, so the last index is Count() itself.
    for (int i = 1; i <= certificates->Count(); ++i) {
        auto certificate = As<ICertificate2>(certificates->Item(i));
        if (certificate->Thumbprint() == wanted) {
            return certificate;
        }
    }
    // Certificates that SetUpPki leaves out of "My", such as the chained signer and the
    // timestamper, still give an object, built from the bytes alone.
    return Certificate::FromDer(der);
}

// Each certificate of the fixture below the roots, except the intermediate, comes from here, so
// they differ just in the arguments. The profile holds a pointer to the issuer, which must
// therefore be made before the certificates it issues.
testpki::Issued CodeSigner(const QString& name, const testpki::Issued& issuer, std::optional<int> keyUsage,
                           QStringList extendedKeyUsages, testpki::KeyKind key = testpki::KeyKind::Rsa2048,
                           bool extendedKeyUsageCritical = false) {
    testpki::CertificateProfile profile;
    profile.subject = {{QStringLiteral("CN"), name}, {QStringLiteral("O"), QStringLiteral("Chancela Teste")}};
    profile.issuer = &issuer;
    profile.key = key;
    profile.keyUsage = keyUsage;
    profile.extendedKeyUsages = std::move(extendedKeyUsages);
    profile.extendedKeyUsageCritical = extendedKeyUsageCritical;
    return testpki::Make(profile);
}

QString WriteText(const QString& fileName, const QString& text) {
    // PEM text is plain ASCII, so Latin-1 loses nothing; a character outside Latin-1 would not
    // survive.
    WriteAll(fileName, text.toLatin1());
    return fileName;
}

}  // namespace

std::shared_ptr<ISigner2> TestSigner(const testpki::Issued& certificate, const QDateTime& signingTime,
                                     const QString& documentName) {
    auto signer = CoSigner::Create();
    signer->SetCertificate(FromMy(certificate.certificateDer));
    signer->SetOptions(IncludeOption::EndCertificateOnly);
    // Both values are wrapped in QVariant so that one loop can add them. Each pass creates its own
    // attribute object, signing time first.
    for (const auto& [name, value] : {std::pair{AttributeName::SigningTime, QVariant(signingTime)},
                                      std::pair{AttributeName::DocumentName, QVariant(documentName)}}) {
        auto attribute = CoAttribute::Create();
        attribute->SetName(name);
        attribute->SetValue(value);
        signer->AuthenticatedAttributes()->Add(attribute);
    }
    return signer;
}

Pki SetUpPki(const QString& folder) {
    // Comes before any AddToStore, so that entries from an earlier test cannot take part in a
    // search or a chain.
    storetest::UseFreshStores();
    // Answers yes to every confirmation, as no user is there to reply.
    SetConfirmHook([](const QString&) { return true; });
    // Fixes the time at which validity is judged, so results do not change with the day the tests
    // run.
    SetClock([] { return kInsideValidity; });
    const QString kCodeSigning = QStringLiteral("1.3.6.1.5.5.7.3.3");
    Pki pki;
    pki.root = testpki::MakeRoot(QStringLiteral("Raiz de Código"), testpki::KeyKind::Rsa2048);
    pki.signer = CodeSigner(QStringLiteral("Editora Chancela"), pki.root, KU_DIGITAL_SIGNATURE, {kCodeSigning});
    pki.ecSigner = CodeSigner(QStringLiteral("Editora EC"), pki.root, KU_DIGITAL_SIGNATURE, {kCodeSigning},
                              testpki::KeyKind::EcP256);
    // Issued with a key like the others; what makes it keyless is that the key is not passed to
    // AddToStore below.
    pki.keyless = CodeSigner(QStringLiteral("Sem Chave"), pki.root, KU_DIGITAL_SIGNATURE, {kCodeSigning});
    // This certificate and the next each differ from the ordinary signer in one extension besides
    // the name, key usage here and extended key usage there, so a refusal can be tied to that
    // extension.
    pki.encipherment = CodeSigner(QStringLiteral("Só Cifra"), pki.root, KU_KEY_ENCIPHERMENT, {kCodeSigning});
    pki.serverAuth = CodeSigner(QStringLiteral("Servidor"), pki.root, KU_DIGITAL_SIGNATURE,
                                {QStringLiteral("1.3.6.1.5.5.7.3.1")});
    pki.intermediate = testpki::MakeIntermediate(QStringLiteral("Intermediária de Código"), pki.root);
    pki.chainedSigner = CodeSigner(QStringLiteral("Editora Encadeada"), pki.intermediate, KU_DIGITAL_SIGNATURE,
                                   {kCodeSigning});
    // The last argument makes the extended key usage critical, which the time-stamp protocol (RFC
    // 3161) demands of an authority's certificate.
    pki.timestamper = CodeSigner(QStringLiteral("Carimbo de Tempo"), pki.root, KU_DIGITAL_SIGNATURE,
                                 {QStringLiteral("1.3.6.1.5.5.7.3.8")}, testpki::KeyKind::Rsa2048, true);
    pki.foreignRoot = testpki::MakeRoot(QStringLiteral("Raiz Alheia"), testpki::KeyKind::Rsa2048);
    pki.foreignSigner = CodeSigner(QStringLiteral("Editora Alheia"), pki.foreignRoot, KU_DIGITAL_SIGNATURE,
                                   {kCodeSigning});

    // The one root put in "Root". The foreign root goes into no store, so the foreign signer has
    // its key in "My" but a chain that ends outside the trusted roots.
    AddToStore(QStringLiteral("Root"), pki.root.certificateDer);
    AddToStore(QStringLiteral("My"), pki.signer.certificateDer, pki.signer.privateKeyDer);
    AddToStore(QStringLiteral("My"), pki.ecSigner.certificateDer, pki.ecSigner.privateKeyDer);
    AddToStore(QStringLiteral("My"), pki.keyless.certificateDer);
    AddToStore(QStringLiteral("My"), pki.encipherment.certificateDer, pki.encipherment.privateKeyDer);
    AddToStore(QStringLiteral("My"), pki.serverAuth.certificateDer, pki.serverAuth.privateKeyDer);
    AddToStore(QStringLiteral("My"), pki.foreignSigner.certificateDer, pki.foreignSigner.privateKeyDer);

    pki.rootPem = WriteText(folder + QStringLiteral("/root.pem"), pki.root.certificatePem());
    pki.signerPem = WriteText(folder + QStringLiteral("/signer.pem"), pki.signer.certificatePem());
    pki.signerKeyPem = WriteText(folder + QStringLiteral("/signer.key"), pki.signer.privateKeyPem());
    // End certificate first, then its issuer, the usual order of a PEM chain. The intermediate is
    // in no store, so this file is where a peer tool can find it.
    pki.chainedSignerPem = WriteText(folder + QStringLiteral("/chained.pem"),
                                     pki.chainedSigner.certificatePem() + pki.intermediate.certificatePem());
    pki.chainedSignerKeyPem = WriteText(folder + QStringLiteral("/chained.key"), pki.chainedSigner.privateKeyPem());
    pki.serverAuthPem = WriteText(folder + QStringLiteral("/server.pem"), pki.serverAuth.certificatePem());
    pki.serverAuthKeyPem = WriteText(folder + QStringLiteral("/server.key"), pki.serverAuth.privateKeyPem());
    pki.timestamperPem = WriteText(folder + QStringLiteral("/tsa.pem"), pki.timestamper.certificatePem());
    pki.timestamperKeyPem = WriteText(folder + QStringLiteral("/tsa.key"), pki.timestamper.privateKeyPem());
    pki.foreignSignerPem = WriteText(folder + QStringLiteral("/foreign.pem"), pki.foreignSigner.certificatePem());
    pki.foreignSignerKeyPem = WriteText(folder + QStringLiteral("/foreign.key"), pki.foreignSigner.privateKeyPem());
    return pki;
}

QString WriteSample(const QString& kind, const QString& folder, QString& skipReason) {
    using codefiles::PeBits;
    if (kind == QLatin1String("pe32") || kind == QLatin1String("pe64")) {
        const QString path = folder + QStringLiteral("/programa.exe");
        // Both widths use the same file name, so a second sample in the same folder takes the
        // place of the first.
        WriteAll(path, codefiles::WritePeImage(kind == QLatin1String("pe32") ? PeBits::Pe32 : PeBits::Pe32Plus));
        return path;
    }
    if (kind == QLatin1String("pe32-odd")) {
        // Data after the last section (an overlay) that ends off the 8-byte
        // boundary: the table goes after zero padding.
        const QString path = folder + QStringLiteral("/instalador.exe");
        // After an image whose length is a multiple of 8, these five bytes leave a remainder of 5,
        // and three bytes of padding reach the next boundary.
        WriteAll(path, codefiles::WritePeImage(PeBits::Pe32) + QByteArray("dados", 5));
        return path;
    }
    if (kind == QLatin1String("pe32-large")) {
        // Many chunks of the service's reads: a code section of 3 MiB and
        // an overlay that ends off the 8-byte boundary and off a chunk's.
        const QString path = folder + QStringLiteral("/grande.exe");
        WriteAll(path, codefiles::WritePeImage(PeBits::Pe32, 3 * 1024 * 1024) + QByteArray("sobra", 5));
        return path;
    }
    if (kind == QLatin1String("pe32-mingw") || kind == QLatin1String("pe64-mingw")) {
        const PeBits bits = kind == QLatin1String("pe32-mingw") ? PeBits::Pe32 : PeBits::Pe32Plus;
        const QString path = folder + QStringLiteral("/biblioteca.exe");
        // Looked for before compiling, so the skip reason tells a missing compiler from a failed
        // compilation.
        if (codefiles::MingwCompiler(bits).isEmpty()) {
            skipReason = QStringLiteral("the MinGW cross compiler (gcc-mingw-w64) is not installed");
            return {};
        }
        QString error;
        if (!codefiles::CompileWithMingw(bits, path, error)) {
            skipReason = QStringLiteral("MinGW failed: ") + error;
            return {};
        }
        return path;
    }
    if (kind == QLatin1String("cab")) {
        const QByteArray cabinet = codefiles::MakeCabinet(folder + QStringLiteral("/cab-src"));
        // An empty result covers both a missing tool and a failed run, hence the single reason for
        // the two.
        if (cabinet.isEmpty()) {
            skipReason = QStringLiteral("gcab is not installed or failed");
            return {};
        }
        const QString path = folder + QStringLiteral("/pacote.cab");
        WriteAll(path, cabinet);
        return path;
    }
    if (kind == QLatin1String("cat")) {
        const QString path = folder + QStringLiteral("/driver.cat");
        WriteAll(path, codefiles::WriteCatalog());
        return path;
    }
    // Whatever kind was not matched above is written as a script; "vbs" itself keeps the bytes of
    // WriteScript unchanged.
    const QString path = folder + QStringLiteral("/saudacao.vbs");
    QByteArray script = codefiles::WriteScript();
    if (kind == QLatin1String("vbs-utf8-bom")) {
        script.prepend("\xEF\xBB\xBF");
    } else if (kind == QLatin1String("vbs-utf16le")) {
        // The mark has to be asked for. With it the file starts FF FE, and a letter such as M
        // follows as 4D 00.
        QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        script = encoder.encode(QString::fromUtf8(script));
    }
    WriteAll(path, script);
    return path;
}

bool HasTool(const QString& program) {
    return !QStandardPaths::findExecutable(program).isEmpty();
}

ToolRun RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    // Errors and normal output arrive in one stream, so the single readAll below returns both.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolRun run;
    // The tool has two minutes (120000 ms) to finish. On a failed start or a timeout the exit code
    // keeps its initial -1 and the output is QProcess's own error text; a process still running is
    // killed when the QProcess is destroyed.
    if (!process.waitForStarted() || !process.waitForFinished(120000)) {
        run.output = process.errorString();
        return run;
    }
    // A crash leaves no meaningful exit code, so it is reported as -1 too.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromLocal8Bit(process.readAll());
    return run;
}

}  // namespace codesigning
