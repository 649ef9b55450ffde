// The work steps of the signature commands, without a window: which
// certificate may sign and why not, the signer they build, and what
// verification reports per signer, against real stores and OpenSSL.

#include "ChainStatusText.h"
#include "DocumentSignatures.h"
#include "SignerPreparation.h"

#include "ServiceEnvironment.h"
#include "ServiceErrors.h"
#include "StoreAdmin.h"
#include "TestPki.h"
#include "TestStores.h"

#include <QTest>

#include <openssl/x509v3.h>

using namespace certservice;
using commands::SignerRefusal;
using testpki::Issued;

Q_DECLARE_METATYPE(SignerRefusal)

namespace {

const QDateTime kJudgedAt(QDate(2030, 6, 1), QTime(12, 0), Qt::UTC);
const QDateTime kSigningTime(QDate(2030, 6, 1), QTime(9, 30, 15), Qt::LocalTime);

std::shared_ptr<ICertificate2> AddSigner(const Issued& issued, bool withKey = true) {
    AddToStore(QStringLiteral("My"), issued.certificateDer, withKey ? issued.privateKeyDer : QByteArray());
    const auto store = storetest::OpenStore(QStringLiteral("My"));
    const auto certificates = store->Certificates();
    return As<ICertificate2>(certificates->Item(certificates->Count()));
}

// (Name, Value) of every authenticated attribute, in order.
QList<QPair<int, QVariant>> AttributesOf(const ISigner2& signer) {
    QList<QPair<int, QVariant>> found;
    const auto attributes = signer.AuthenticatedAttributes();
    for (int i = 1; i <= attributes->Count(); ++i) {
        const auto attribute = As<IAttribute>(attributes->Item(i));
        found.append({attribute->Name(), attribute->Value()});
    }
    return found;
}

}  // namespace

class TestDocumentSignatures : public QObject {
    Q_OBJECT

private:
    Issued root_;

private slots:
    void initTestCase() {
        InitialiseOpenSsl();
        SetConfirmHook([](const QString&) { return true; });
        SetClock([] { return kJudgedAt; });
        root_ = testpki::MakeRoot(QStringLiteral("Raiz Confiável"));
    }

    void init() {
        storetest::UseFreshStores();
        AddToStore(QStringLiteral("Root"), root_.certificateDer);
    }

    // The four tests in their order: the first one failed is the reason,
    // whatever the later ones would say.
    void refusal_data() {
        QTest::addColumn<bool>("withKey");
        QTest::addColumn<std::optional<int>>("keyUsage");
        QTest::addColumn<SignerRefusal>("refusal");
        const int both = KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION;
        QTest::newRow("key, signature and non-repudiation: may sign")
            << true << std::optional<int>(both) << SignerRefusal::None;
        QTest::newRow("no key, though the usages would do")
            << false << std::optional<int>(both) << SignerRefusal::NoPrivateKey;
        // A key-usage check before the key test would say NoKeyUsage here.
        QTest::newRow("no key and no key usage: the key is tested first")
            << false << std::optional<int>() << SignerRefusal::NoPrivateKey;
        QTest::newRow("no key usage extension, whatever else it allows")
            << true << std::optional<int>() << SignerRefusal::NoKeyUsage;
        QTest::newRow("neither usage: digital signature is tested first")
            << true << std::optional<int>(KU_KEY_ENCIPHERMENT) << SignerRefusal::NoDigitalSignature;
        QTest::newRow("non-repudiation without digital signature")
            << true << std::optional<int>(KU_NON_REPUDIATION) << SignerRefusal::NoDigitalSignature;
        QTest::newRow("digital signature without non-repudiation")
            << true << std::optional<int>(KU_DIGITAL_SIGNATURE) << SignerRefusal::NoNonRepudiation;
    }
    void refusal() {
        QFETCH(bool, withKey);
        QFETCH(std::optional<int>, keyUsage);
        QFETCH(SignerRefusal, refusal);
        testpki::CertificateProfile profile;
        profile.subject = {{QStringLiteral("CN"), QStringLiteral("Ana")}};
        profile.issuer = &root_;
        profile.keyUsage = keyUsage;
        const auto certificate = AddSigner(testpki::Make(profile), withKey);
        QCOMPARE(commands::RefusalOf(*certificate), refusal);
        QCOMPARE(commands::PodeAssinar(*certificate), refusal == SignerRefusal::None);
    }

    // The document name is the file-name part, the folder left out; the
    // signing time is the one given; only the end certificate goes in.
    void signerPreparation_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("documentName");
        QTest::newRow("absolute path") << "/home/ana/Documentos/contrato.pdf" << "contrato.pdf";
        QTest::newRow("relative path") << "pasta/sub/contrato final.pdf" << "contrato final.pdf";
        QTest::newRow("no folder") << "contrato.pdf" << "contrato.pdf";
        QTest::newRow("accented name") << "/tmp/Procuração é válida.odt" << "Procuração é válida.odt";
    }
    void signerPreparation() {
        QFETCH(QString, path);
        QFETCH(QString, documentName);
        const auto certificate = AddSigner(testpki::MakeSigner(QStringLiteral("Ana"), root_));
        const auto signer = commands::PrepararSignatario(certificate, path, kSigningTime);
        QCOMPARE(signer->Certificate()->Thumbprint(), certificate->Thumbprint());
        QCOMPARE(signer->Options(), IncludeOption::EndCertificateOnly);
        const QList<QPair<int, QVariant>> expected{{AttributeName::SigningTime, QVariant(kSigningTime)},
                                                   {AttributeName::DocumentName, QVariant(documentName)}};
        QCOMPARE(AttributesOf(*signer), expected);
    }

    // What a verified message carries back: the signing time (to the
    // second, as it is encoded) and the document name, for every signer.
    void signedAttributesSurviveTheMessage_data() {
        QTest::addColumn<bool>("detached");
        QTest::newRow("attached") << false;
        QTest::newRow("detached") << true;
    }
    void signedAttributesSurviveTheMessage() {
        QFETCH(bool, detached);
        const auto ana = AddSigner(testpki::MakeSigner(QStringLiteral("Ana"), root_));
        const auto bruno = AddSigner(testpki::MakeSigner(QStringLiteral("Bruno"), root_, testpki::KeyKind::Rsa2048));
        const auto document = ContentString::FromBytes(QByteArray("Contrato\r\n\0fim", 14));
        const QByteArray message = commands::SignDocument(
            document, commands::PrepararSignatario(ana, QStringLiteral("/a/contrato.pdf"), kSigningTime), detached);
        const QByteArray coSigned = commands::CoSignDocument(
            message, detached, document,
            commands::PrepararSignatario(bruno, QStringLiteral("/b/contrato.pdf.p7s"), kSigningTime.addSecs(60)));

        const auto signedData = CoSignedData::Create();
        if (detached) {
            signedData->SetContent(document);
        }
        signedData->Verify(coSigned, detached, VerifyFlag::SignatureOnly);
        // The SignerInfos are a SET OF, which DER sorts: find each by name.
        QCOMPARE(signedData->Signers()->Count(), 2);
        const auto signerNamed = [&](const QString& name) {
            for (int i = 1; i <= signedData->Signers()->Count(); ++i) {
                const auto signer = As<ISigner2>(signedData->Signers()->Item(i));
                if (signer->Certificate()->GetInfo(CertInfo::SubjectSimpleName) == name) {
                    return signer;
                }
            }
            return std::shared_ptr<ISigner2>();
        };
        const auto first = signerNamed(QStringLiteral("Ana"));
        const auto second = signerNamed(QStringLiteral("Bruno"));
        QVERIFY(first && second);
        const auto valueOf = [](const ISigner2& signer, int name) {
            for (const auto& [found, value] : AttributesOf(signer)) {
                if (found == name) {
                    return value;
                }
            }
            return QVariant();
        };
        QCOMPARE(valueOf(*first, AttributeName::SigningTime).toDateTime().toUTC(), kSigningTime.toUTC());
        QCOMPARE(valueOf(*second, AttributeName::SigningTime).toDateTime().toUTC(), kSigningTime.addSecs(60).toUTC());
        QCOMPARE(valueOf(*first, AttributeName::DocumentName).toString(), QStringLiteral("contrato.pdf"));
        QCOMPARE(valueOf(*second, AttributeName::DocumentName).toString(), QStringLiteral("contrato.pdf.p7s"));
        if (!detached) {
            QCOMPARE(signedData->Content(), document);
        }
    }

    // One result per signer, equal signing times in the message's order;
    // only positions whose status is not 0, each with its own certificate.
    void chainsPerSignerInOrder() {
        const Issued stranger = testpki::MakeRoot(QStringLiteral("Raiz Desconhecida"));
        AddToStore(QStringLiteral("CA"), stranger.certificateDer);
        const auto bruno = AddSigner(testpki::MakeSigner(QStringLiteral("Bruno"), stranger));
        const auto ana = AddSigner(testpki::MakeSigner(QStringLiteral("Ana"), root_));
        const auto document = ContentString::FromBytes("Contrato");
        const QByteArray message = commands::CoSignDocument(
            commands::SignDocument(document, commands::PrepararSignatario(bruno, "contrato.pdf", kSigningTime), false),
            false, {}, commands::PrepararSignatario(ana, "contrato.pdf.p7s", kSigningTime));

        const QList<commands::SignerChain> chains = commands::VerifyDocumentSignatures(message, false, {});
        // In the message's order (a SET OF, sorted by DER), as Signers gives it.
        const auto signedData = CoSignedData::Create();
        signedData->Verify(message, false, VerifyFlag::SignatureOnly);
        QCOMPARE(chains.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(chains[i].signer->Thumbprint(),
                     As<ISigner2>(signedData->Signers()->Item(i + 1))->Certificate()->Thumbprint());
            const QString name = chains[i].signer->GetInfo(CertInfo::SubjectSimpleName);
            if (name == QStringLiteral("Bruno")) {
                QVERIFY(!chains[i].trusted);
                QCOMPARE(chains[i].problems.size(), 1);
                QCOMPARE(chains[i].problems[0].position, 2);
                QCOMPARE(chains[i].problems[0].status, TrustStatus::UntrustedRoot);
                QCOMPARE(chains[i].problems[0].certificate->GetInfo(CertInfo::SubjectSimpleName),
                         QStringLiteral("Raiz Desconhecida"));
            } else {
                QCOMPARE(name, QStringLiteral("Ana"));
                QVERIFY(chains[i].trusted);
                QVERIFY(chains[i].problems.isEmpty());
            }
        }
    }

    // The signers as they signed, whatever order the DER SET puts their
    // SignerInfos in (an RSA signature's is longer than an EC one's, so one
    // of these rows has the co-signer first in the file); co-signing tells
    // whether the certificate had already signed.
    void signersInSigningOrder_data() {
        QTest::addColumn<bool>("rsaFirst");
        QTest::newRow("RSA signs, EC co-signs") << true;
        QTest::newRow("EC signs, RSA co-signs") << false;
    }
    void signersInSigningOrder() {
        QFETCH(bool, rsaFirst);
        const auto bruno = AddSigner(testpki::MakeSigner(QStringLiteral("Bruno"), root_, testpki::KeyKind::Rsa2048));
        const auto ana = AddSigner(testpki::MakeSigner(QStringLiteral("Ana"), root_));
        const auto first = rsaFirst ? bruno : ana;
        const auto second = rsaFirst ? ana : bruno;
        const auto document = ContentString::FromBytes("Contrato");
        const QByteArray signedOnce =
            commands::SignDocument(document, commands::PrepararSignatario(first, "contrato.pdf", kSigningTime), false);
        bool signedBefore = true;
        const QByteArray message =
            commands::CoSignDocument(signedOnce, false, {},
                                     commands::PrepararSignatario(second, "contrato.pdf", kSigningTime.addSecs(60)),
                                     &signedBefore);
        QVERIFY(!signedBefore);

        const QList<commands::SignerChain> chains = commands::VerifyDocumentSignatures(message, false, {});
        QCOMPARE(chains.size(), 2);
        QCOMPARE(chains[0].signer->Thumbprint(), first->Thumbprint());
        QCOMPARE(chains[1].signer->Thumbprint(), second->Thumbprint());

        (void)commands::CoSignDocument(message, false, {},
                                       commands::PrepararSignatario(first, "contrato.pdf", kSigningTime.addSecs(120)),
                                       &signedBefore);
        QVERIFY(signedBefore);
    }

    // Co-signing checks the existing signatures before it adds one: each
    // of these must fail with the service's reason, so a caller that writes
    // only on success leaves the file as it was.
    void coSigningRefusesWhatDoesNotVerify_data() {
        QTest::addColumn<bool>("signedDetached");
        QTest::addColumn<bool>("coSignDetached");
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("message");
        QTest::newRow("detached, another document")
            << true << true << QByteArray("Contrato alterado")
            << QStringLiteral("A assinatura de \"Ana\" não confere com o documento.");
        QTest::newRow("detached message taken as attached")
            << true << false << QByteArray()
            << QStringLiteral("A mensagem assinada não contém o documento: a assinatura é destacada.");
        QTest::newRow("attached message taken as detached")
            << false << true << QByteArray("Contrato")
            << QStringLiteral("A mensagem assinada já contém o documento: a assinatura não é destacada.");
    }
    void coSigningRefusesWhatDoesNotVerify() {
        QFETCH(bool, signedDetached);
        QFETCH(bool, coSignDetached);
        QFETCH(QByteArray, document);
        QFETCH(QString, message);
        const auto ana = AddSigner(testpki::MakeSigner(QStringLiteral("Ana"), root_));
        const QByteArray signedMessage = commands::SignDocument(
            ContentString::FromBytes("Contrato"), commands::PrepararSignatario(ana, "contrato.pdf", kSigningTime),
            signedDetached);
        const auto signer = commands::PrepararSignatario(ana, "contrato.pdf", kSigningTime);
        QCOMPARE_SERVICE_ERROR(
            [&] { commands::CoSignDocument(signedMessage, coSignDetached, ContentString::FromBytes(document), signer); },
            message);
    }

    // Verification checks signatures before any chain: a tampered message
    // fails with the service's error instead of giving chain results.
    void tamperedMessageFailsBeforeAnyChain() {
        const Issued stranger = testpki::MakeRoot(QStringLiteral("Raiz Desconhecida"));
        const auto bruno = AddSigner(testpki::MakeSigner(QStringLiteral("Bruno"), stranger));
        QByteArray message = commands::SignDocument(ContentString::FromBytes("Contrato de compra"),
                                                    commands::PrepararSignatario(bruno, "c.pdf", kSigningTime), false);
        const qsizetype at = message.indexOf("compra");
        QVERIFY(at > 0);
        message[at] = 'C';
        QCOMPARE_SERVICE_ERROR([&] { commands::VerifyDocumentSignatures(message, false, {}); },
                               QStringLiteral("A assinatura de \"Bruno\" não confere com o documento."));
    }

    // An attached message is made over the document's own buffer and its
    // verification leaves the document inside the message: each object
    // must keep what it points into alive whatever the caller drops or
    // changes (the sanitizer build turns a slip here into a failure).
    void documentOutlivesTheCallersCopy() {
        const auto ana = AddSigner(testpki::MakeSigner(QStringLiteral("Ana"), root_));
        const auto bruno = AddSigner(testpki::MakeSigner(QStringLiteral("Bruno"), root_));
        const QByteArray original = QByteArray("Contrato original ") + QByteArray(100000, 'x');
        const auto signedData = CoSignedData::Create();
        {
            QByteArray callers = original;
            callers.detach();
            signedData->SetContent(ContentString::FromBytes(callers));
            signedData->Sign(commands::PrepararSignatario(ana, "contrato.pdf", kSigningTime), false, Encoding::Binary);
        }
        // Neither the caller's buffer nor Content() is the signed document
        // now; the co-signature still covers what the message carries.
        signedData->SetContent(ContentString::FromBytes("outro"));
        const QByteArray coSigned = signedData->CoSign(
            commands::PrepararSignatario(bruno, "contrato.pdf", kSigningTime), Encoding::Binary);

        const auto verified = CoSignedData::Create();
        verified->Verify(coSigned, false, VerifyFlag::SignatureOnly);
        QCOMPARE(verified->Signers()->Count(), 2);
        QCOMPARE(verified->Content().Bytes(), original);
        // The document of an attached Verify is the content for what comes
        // next, as if it had been set: a detached check against it.
        const QByteArray detached =
            commands::SignDocument(ContentString::FromBytes(original),
                                   commands::PrepararSignatario(ana, "contrato.pdf", kSigningTime), true);
        verified->Verify(detached, true, VerifyFlag::SignatureOnly);
        QCOMPARE(verified->Content().Bytes(), original);
    }

    // One value to one text: combined flags are not split.
    void statusText_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("untrusted root") << TrustStatus::UntrustedRoot << QStringLiteral("Raiz não confiável");
        QTest::newRow("untrusted root and revocation unknown")
            << (TrustStatus::UntrustedRoot | TrustStatus::RevocationStatusUnknown)
            << QStringLiteral("Problema desconhecido");
        QTest::newRow("expired untrusted root") << (TrustStatus::UntrustedRoot | TrustStatus::NotTimeValid)
                                                << QStringLiteral("Problema desconhecido");
        QTest::newRow("partial chain") << TrustStatus::PartialChain << QStringLiteral("Cadeia parcial");
    }
    void statusText() {
        QFETCH(int, status);
        QFETCH(QString, text);
        QCOMPARE(commands::TextoDoStatus(status), text);
    }
};

QTEST_GUILESS_MAIN(TestDocumentSignatures)
#include "tst_document_signatures.moc"
