// The document signature commands of the window, driven through their
// actions with the scripted user and real stores: the exact order of
// dialogs, questions and boxes of each command, what ends up on disk, and
// that what is signed here verifies with `openssl cms` byte for byte.

#include "DocumentSignatures.h"
#include "FileDialogs.h"
#include "ScriptedDialogs.h"
#include "ServiceErrors.h"
#include "SignerPreparation.h"
#include "OpensslTool.h"
#include "TestFiles.h"
#include "TestStores.h"
#include "Unit1.h"

#include "ServiceEnvironment.h"
#include "StoreAdmin.h"
#include "TestPki.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/x509v3.h>

#include <memory>

using namespace certservice;
using testpki::Issued;
using testfiles::ReadAll;
using testfiles::WriteAll;

namespace {

// One interaction a command must have, in order. Texts may hold "{dir}",
// the test's folder.
struct Step {
    ScriptedDialogs::Kind kind = ScriptedDialogs::Kind::Error;
    QString text;                 // message, question or progress label
    std::optional<QString> file;  // file pickers: the name chosen, nullopt to cancel
    bool yes = false;             // questions
};
using Script = QList<Step>;

Step Open(const QString& name) { return {ScriptedDialogs::Kind::OpenFile, {}, QStringLiteral("{dir}/") + name}; }
Step Save(const QString& name) { return {ScriptedDialogs::Kind::SaveFile, {}, QStringLiteral("{dir}/") + name}; }
Step CancelOpen() { return {ScriptedDialogs::Kind::OpenFile, {}, std::nullopt}; }
Step CancelSave() { return {ScriptedDialogs::Kind::SaveFile, {}, std::nullopt}; }
Step Ask(const QString& question, bool yes) { return {ScriptedDialogs::Kind::Confirm, question, {}, yes}; }
Step Error(const QString& text) { return {ScriptedDialogs::Kind::Error, text, std::nullopt}; }
Step Progress(const QString& label) { return {ScriptedDialogs::Kind::Progress, label, std::nullopt}; }

const QString kAttachedQuestion = QStringLiteral("Assinatura atachada ao documento?");
const QString kCoAttachedQuestion = QStringLiteral("Co-assinatura atachada ao documento?");
const QString kRefused = QStringLiteral("Escolha outro certificado.");
const QString kSigning = QStringLiteral("Assinando \"contrato.pdf\"…");
const QString kCoSigning = QStringLiteral("Coassinando \"contrato.pdf.p7s\"…");
const QString kVerifying = QStringLiteral("Verificando a assinatura de \"contrato.pdf.p7s\"…");
const QString kMissing = QStringLiteral("Não foi possível abrir o arquivo \"{dir}/ausente.pdf\": o arquivo ou a pasta não existe.");
const QString kLocked = QStringLiteral("Não foi possível abrir o arquivo \"{dir}/%1\": outro programa está usando o arquivo.");
const QString kProblem = QStringLiteral("Problemas com certificado.");

// The rows of "Pessoal", in the order init() adds them.
enum Row { Ana, NoKey, NoKeyUsage, DigitalSignatureOnly, NonRepudiationOnly, Bruno, Carla, Expired };

const QDateTime kJudgedAt(QDate(2030, 6, 1), QTime(12, 0), Qt::UTC);

// Every byte value, then the sequences a text conversion would most likely
// change, so that anything but the exact bytes fails to verify.
QByteArray EveryByteDocument() {
    QByteArray document("%PDF-1.7 contrato\n");
    for (int i = 0; i < 256; ++i) {
        document.append(static_cast<char>(i));
    }
    document.append("\r\n\0\xff\n\r", 6);
    return document;
}

// Another process holding an exclusive flock on a file while it lives.
class LockHolder {
public:
    explicit LockHolder(const QString& path) {
        process_.start(QStringLiteral("flock"), {QStringLiteral("-x"), path, QStringLiteral("sh"), QStringLiteral("-c"),
                                                 QStringLiteral("echo preso; exec cat")});
        held_ = process_.waitForReadyRead(10000) && process_.readLine().trimmed() == "preso";
    }
    ~LockHolder() {
        process_.closeWriteChannel();
        process_.waitForFinished(10000);
    }
    bool held() const { return held_; }

private:
    QProcess process_;
    bool held_ = false;
};

// The signers of a message in its own order (a SET OF: DER sorts it, so
// that is not always the order they signed in), each with the document
// name its signature carries.
QList<QPair<QString, QString>> SignersAndDocumentNames(const QByteArray& message, bool detached,
                                                       const QByteArray& document) {
    const auto signedData = CoSignedData::Create();
    if (detached) {
        signedData->SetContent(ContentString::FromBytes(document));
    }
    signedData->Verify(message, detached, VerifyFlag::SignatureOnly);
    QList<QPair<QString, QString>> found;
    for (int i = 1; i <= signedData->Signers()->Count(); ++i) {
        const auto signer = As<ISigner2>(signedData->Signers()->Item(i));
        QString documentName;
        const auto attributes = signer->AuthenticatedAttributes();
        for (int j = 1; j <= attributes->Count(); ++j) {
            const auto attribute = As<IAttribute>(attributes->Item(j));
            if (attribute->Name() == AttributeName::DocumentName) {
                documentName = attribute->Value().toString();
            }
        }
        found.append({signer->Certificate()->GetInfo(CertInfo::SubjectSimpleName), documentName});
    }
    return found;
}

QMap<QString, QString> DocumentNames(const QByteArray& message, bool detached, const QByteArray& document) {
    QMap<QString, QString> names;
    for (const auto& [signer, documentName] : SignersAndDocumentNames(message, detached, document)) {
        names.insert(signer, documentName);
    }
    return names;
}

// A chain problem the verification must report for one signer: the status
// text and the certificate whose dialog follows it.
struct Problem {
    QString text;
    QString shown;
};
using ProblemsBySigner = QMap<QString, Problem>;

}  // namespace

Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Script)
Q_DECLARE_METATYPE(ProblemsBySigner)

class SignatureFlowsTest : public QObject {
    Q_OBJECT

public:
    // What signing leaves in contrato.pdf.p7s.
    enum class Output { None, Attached, Detached };
    Q_ENUM(Output)
    // The signed message a co-signing or verification row starts from.
    enum class Message {
        AnaAttached,
        AnaDetached,
        BrunoAttached,              // untrusted root
        CarlaAttached,              // expired untrusted root
        BrunoThenCarla,             // two signers, attached
        BrunoAttachedTampered,      // a byte of the document changed
        AnaThenBrunoDetached,       // two signers, detached
    };
    Q_ENUM(Message)

private:
    Issued trustedRoot_;
    Issued unknownRoot_;
    Issued expiredRoot_;
    QList<Issued> signers_;  // by Row
    QByteArray document_;
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<TForm1> form_;
    QStringList displayed_;

    QString Path(const QString& name) const { return folder_->filePath(name); }
    QString Resolve(QString text) const { return text.replace(QStringLiteral("{dir}"), folder_->path()); }

    void Queue(const Script& script) {
        for (const Step& step : script) {
            switch (step.kind) {
            case ScriptedDialogs::Kind::OpenFile:
                dialogs_->ExpectOpenFile(step.file ? std::optional<QString>(Resolve(*step.file)) : std::nullopt);
                break;
            case ScriptedDialogs::Kind::SaveFile:
                dialogs_->ExpectSaveFile(step.file ? std::optional<QString>(Resolve(*step.file)) : std::nullopt);
                break;
            case ScriptedDialogs::Kind::Confirm: dialogs_->ExpectConfirm(step.text, step.yes); break;
            case ScriptedDialogs::Kind::Error: dialogs_->ExpectError(Resolve(step.text)); break;
            case ScriptedDialogs::Kind::Progress: dialogs_->ExpectProgress(step.text); break;
            default: QFAIL("a step of a kind these commands never show");
            }
        }
    }

    // Runs the command as the menu does: through its action, so a failure
    // reaches the application-wide error box.
    void Trigger(QAction* action, const Script& script) {
        QVERIFY(action->isEnabled());
        Queue(script);
        action->trigger();
        QVERIFY(dialogs_->VerifyAllUsed());
    }

    std::shared_ptr<ISigner2> SignerOf(Row row, const QString& documentName) {
        return commands::PrepararSignatario(storetest::ItemOf(QStringLiteral("My"), row + 1), documentName,
                                            kJudgedAt);
    }

    QByteArray MakeMessage(Message kind) {
        const ContentString document = ContentString::FromBytes(document_);
        const auto sign = [&](Row row, bool detached) {
            return commands::SignDocument(document, SignerOf(row, QStringLiteral("contrato.pdf")), detached);
        };
        const auto coSign = [&](const QByteArray& message, Row row, bool detached) {
            return commands::CoSignDocument(message, detached, document,
                                            SignerOf(row, QStringLiteral("contrato.pdf")));
        };
        switch (kind) {
        case Message::AnaAttached: return sign(Ana, false);
        case Message::AnaDetached: return sign(Ana, true);
        case Message::BrunoAttached: return sign(Bruno, false);
        case Message::CarlaAttached: return sign(Carla, false);
        case Message::BrunoThenCarla: return coSign(sign(Bruno, false), Carla, false);
        case Message::AnaThenBrunoDetached: return coSign(sign(Ana, true), Bruno, true);
        case Message::BrunoAttachedTampered: {
            QByteArray message = sign(Bruno, false);
            const qsizetype at = message.indexOf(document_);
            Q_ASSERT(at > 0);
            message[at + 3] = 'X';
            return message;
        }
        }
        return {};
    }

    // `openssl cms -verify -binary` over a message on disk, trusting both
    // test roots that are still valid; gives the content it printed.
    ToolRun OpensslVerify(const QString& message, bool detached) const {
        QStringList arguments{QStringLiteral("cms"),    QStringLiteral("-verify"), QStringLiteral("-binary"),
                              QStringLiteral("-inform"), QStringLiteral("DER"),   QStringLiteral("-in"),
                              message,                   QStringLiteral("-CAfile"), Path(QStringLiteral("raizes.pem")),
                              QStringLiteral("-attime"), QString::number(kJudgedAt.toSecsSinceEpoch())};
        if (detached) {
            arguments << QStringLiteral("-content") << Path(QStringLiteral("contrato.pdf"));
        }
        return RunOpenssl(arguments);
    }

private slots:
    void initTestCase() {
        InitialiseOpenSsl();
        SetConfirmHook([](const QString&) { return true; });
        SetClock([] { return kJudgedAt; });
        SetDisplayHook([this](const std::shared_ptr<const ICertificate2>& certificate) {
            displayed_.append(certificate->GetInfo(CertInfo::SubjectSimpleName));
        });
        trustedRoot_ = testpki::MakeRoot(QStringLiteral("Raiz Confiável"));
        unknownRoot_ = testpki::MakeRoot(QStringLiteral("Raiz Desconhecida"), testpki::KeyKind::Rsa2048);
        testpki::CertificateProfile expired;
        expired.subject = {{QStringLiteral("CN"), QStringLiteral("Raiz Expirada")}};
        expired.isCa = true;
        expired.keyUsage = KU_KEY_CERT_SIGN | KU_CRL_SIGN;
        expired.notBefore = testpki::ExpiredNotBefore();
        expired.notAfter = testpki::ExpiredNotAfter();
        expiredRoot_ = testpki::Make(expired);

        const auto withUsage = [this](const QString& name, std::optional<int> keyUsage) {
            testpki::CertificateProfile profile;
            profile.subject = {{QStringLiteral("CN"), name}};
            profile.issuer = &trustedRoot_;
            profile.keyUsage = keyUsage;
            return testpki::Make(profile);
        };
        signers_ = {testpki::MakeSigner(QStringLiteral("Ana"), trustedRoot_),
                    testpki::MakeSigner(QStringLiteral("Sem Chave"), trustedRoot_),
                    withUsage(QStringLiteral("Sem Uso da Chave"), std::nullopt),
                    withUsage(QStringLiteral("Só Assinatura Digital"), KU_DIGITAL_SIGNATURE),
                    withUsage(QStringLiteral("Só Não Repúdio"), KU_NON_REPUDIATION),
                    testpki::MakeSigner(QStringLiteral("Bruno"), unknownRoot_, testpki::KeyKind::Rsa2048),
                    testpki::MakeSigner(QStringLiteral("Carla"), expiredRoot_)};
        testpki::CertificateProfile lapsed;
        lapsed.subject = {{QStringLiteral("CN"), QStringLiteral("Vencida")}};
        lapsed.issuer = &trustedRoot_;
        lapsed.keyUsage = KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION;
        lapsed.notBefore = QDateTime(QDate(2020, 6, 30), QTime(12, 0), Qt::UTC);
        lapsed.notAfter = QDateTime(QDate(2021, 6, 30), QTime(12, 0), Qt::UTC);
        signers_.append(testpki::Make(lapsed));
        document_ = EveryByteDocument();
    }

    // Fresh stores: the trusted root in "Root", the other two in "CA" (found
    // but not trusted), the signers in "My" by Row; the document on disk;
    // "Pessoal" loaded with Ana selected.
    void init() {
        storetest::UseFreshStores();
        AddToStore(QStringLiteral("Root"), trustedRoot_.certificateDer);
        AddToStore(QStringLiteral("CA"), unknownRoot_.certificateDer);
        AddToStore(QStringLiteral("CA"), expiredRoot_.certificateDer);
        for (int row = Ana; row <= Expired; ++row) {
            const Issued& signer = signers_[row];
            AddToStore(QStringLiteral("My"), signer.certificateDer,
                       row == NoKey ? QByteArray() : signer.privateKeyDer);
        }
        folder_ = std::make_unique<QTemporaryDir>(storetest::ScratchFolder() + QStringLiteral("/fluxos-XXXXXX"));
        QVERIFY(folder_->isValid());
        WriteAll(Path(QStringLiteral("contrato.pdf")), document_);
        WriteAll(Path(QStringLiteral("outro.pdf")), QByteArray("Outro documento"));
        WriteAll(Path(QStringLiteral("raizes.pem")),
                 (trustedRoot_.certificatePem() + unknownRoot_.certificatePem()).toLatin1());

        dialogs_ = std::make_unique<ScriptedDialogs>();
        form_ = std::make_unique<TForm1>(*dialogs_);
        form_->cmbStores->setCurrentIndex(0);
        form_->cmbStoresChange();
        QCOMPARE(form_->lstPessoal->count(), Expired + 1);
        form_->lstPessoal->setCurrentRow(Ana);
        displayed_.clear();
    }

    void cleanup() {
        form_.reset();
        dialogs_.reset();
        folder_.reset();
    }

    // ------------------------------------------------------------ signing ---

    void signing_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<Script>("script");
        QTest::addColumn<Output>("output");
        const Script chosen{Open(QStringLiteral("contrato.pdf")), Save(QStringLiteral("contrato.pdf.p7s"))};
        QTest::newRow("attached")
            << int(Ana) << chosen + Script{Ask(kAttachedQuestion, true), Progress(kSigning)} << Output::Attached;
        QTest::newRow("detached")
            << int(Ana) << chosen + Script{Ask(kAttachedQuestion, false), Progress(kSigning)} << Output::Detached;
        QTest::newRow("RSA signer, untrusted root: signing does not judge the chain")
            << int(Bruno) << chosen + Script{Ask(kAttachedQuestion, false), Progress(kSigning)} << Output::Detached;
        QTest::newRow("cancel at the document") << int(Ana) << Script{CancelOpen()} << Output::None;
        QTest::newRow("cancel at the output")
            << int(Ana) << Script{Open(QStringLiteral("contrato.pdf")), CancelSave()} << Output::None;
        // Must fail: there is no such file, and it is found out only after
        // every question was answered.
        QTest::newRow("missing document")
            << int(Ana)
            << Script{Open(QStringLiteral("ausente.pdf")), Save(QStringLiteral("contrato.pdf.p7s")),
                      Ask(kAttachedQuestion, true), Error(kMissing)}
            << Output::None;
        // Must fail: another process holds the document locked (see
        // lockedDocument, which runs the same script under a real lock).
        const QList<QPair<const char*, Row>> refusals{{"no private key", NoKey},
                                                      {"no key usage", NoKeyUsage},
                                                      {"no non-repudiation", DigitalSignatureOnly},
                                                      {"no digital signature", NonRepudiationOnly}};
        for (const auto& [reason, row] : refusals) {
            for (const bool attached : {true, false}) {
                QTest::addRow("refused, %s, %s", reason, attached ? "attached" : "detached")
                    << int(row) << chosen + Script{Ask(kAttachedQuestion, attached), Error(kRefused)} << Output::None;
            }
        }
        // Must fail: an expired certificate's signature could never verify.
        QTest::newRow("refused, expired")
            << int(Expired)
            << chosen + Script{Ask(kAttachedQuestion, true),
                               Error(QStringLiteral("O certificado \"Vencida\" expirou em 30/06/2021 (válido de 30/06/2020 "
                                                    "a 30/06/2021): uma assinatura feita com ele não seria válida. "
                                                    "Escolha outro certificado."))}
            << Output::None;
        // Must fail: a signature written over its own document would
        // replace the document.
        QTest::newRow("output over the document")
            << int(Ana)
            << Script{Open(QStringLiteral("contrato.pdf")), Save(QStringLiteral("contrato.pdf")),
                      Ask(kAttachedQuestion, false),
                      Error(QStringLiteral("A assinatura não pode ser gravada sobre o próprio documento "
                                           "\"{dir}/contrato.pdf\": escolha outro arquivo de saída."))}
            << Output::None;
    }
    void signing() {
        QFETCH(int, row);
        QFETCH(Script, script);
        QFETCH(Output, output);
        form_->lstPessoal->setCurrentRow(row);
        Trigger(form_->AssinarDocumento, script);

        QCOMPARE(ReadAll(Path(QStringLiteral("contrato.pdf"))), document_);
        const QString written = Path(QStringLiteral("contrato.pdf.p7s"));
        QCOMPARE(QFile::exists(written), output != Output::None);
        if (output == Output::None) {
            return;
        }
        // No box after a good signature, and the peer reads back exactly
        // the document's bytes.
        QVERIFY(dialogs_->Errors().isEmpty());
        const bool detached = output == Output::Detached;
        const ToolRun verified = OpensslVerify(written, detached);
        QVERIFY2(verified.exitCode == 0, verified.errors.constData());
        QCOMPARE(verified.output, document_);
        QCOMPARE(DocumentNames(ReadAll(written), detached, document_),
                 (QMap<QString, QString>{
                     {storetest::ItemOf(QStringLiteral("My"), row + 1)->GetInfo(CertInfo::SubjectSimpleName),
                      QStringLiteral("contrato.pdf")}}));
        // The window verifies its own signature and shows nothing (the
        // untrusted root of Bruno's is a chain problem, checked elsewhere).
        if (row == Ana) {
            Script verify{Ask(kAttachedQuestion, !detached), Open(QStringLiteral("contrato.pdf.p7s"))};
            if (detached) {
                verify.append(Open(QStringLiteral("contrato.pdf")));
            }
            verify.append(Progress(kVerifying));
            Trigger(form_->VerificarsAssinaturaDeDocumento, verify);
            QVERIFY(dialogs_->Errors().isEmpty());
            QVERIFY(displayed_.isEmpty());
        }
    }

    // "Cancelar" in the progress dialog while a large document is read:
    // the work stops at the next chunk, no signature and no temporary file
    // is left, and no box is shown.
    void cancelledSigningLeavesNothing_data() {
        QTest::addColumn<bool>("attached");
        QTest::newRow("attached") << true;
        QTest::newRow("detached") << false;
    }
    void cancelledSigningLeavesNothing() {
        QFETCH(bool, attached);
        WriteAll(Path(QStringLiteral("disco.img")), QByteArray(3 * ContentReader::kChunkSize, 'd'));
        const QStringList before = QDir(folder_->path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        Queue({Open(QStringLiteral("disco.img")), Save(QStringLiteral("disco.img.p7s")),
               Ask(kAttachedQuestion, attached)});
        dialogs_->ExpectProgressCancelled(QStringLiteral("Assinando \"disco.img\"…"));
        form_->AssinarDocumento->trigger();
        QVERIFY(dialogs_->VerifyAllUsed());
        QVERIFY(dialogs_->Errors().isEmpty());
        QCOMPARE(QDir(folder_->path()).entryList(QDir::Files | QDir::Hidden | QDir::System), before);
    }

    // The document under another process's flock, for each command that
    // reads one: the reader's box names the file and the reason, and
    // nothing is written.
    void lockedFile_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("locked");
        QTest::addColumn<Script>("script");
        QTest::newRow("signing, the document")
            << "AssinarDocumento" << "contrato.pdf"
            << Script{Open(QStringLiteral("contrato.pdf")), Save(QStringLiteral("saida.p7s")),
                      Ask(kAttachedQuestion, true), Error(kLocked.arg(QStringLiteral("contrato.pdf")))};
        QTest::newRow("co-signing, the message")
            << "CoAssinarDocumento" << "contrato.pdf.p7s"
            << Script{Ask(kCoAttachedQuestion, true), Open(QStringLiteral("contrato.pdf.p7s")),
                      Error(kLocked.arg(QStringLiteral("contrato.pdf.p7s")))};
        QTest::newRow("co-signing, the detached document")
            << "CoAssinarDocumento" << "contrato.pdf"
            << Script{Ask(kCoAttachedQuestion, false), Open(QStringLiteral("contrato.pdf.p7s")),
                      Open(QStringLiteral("contrato.pdf")), Error(kLocked.arg(QStringLiteral("contrato.pdf")))};
        QTest::newRow("verification, the message")
            << "VerificarsAssinaturaDeDocumento" << "contrato.pdf.p7s"
            << Script{Ask(kAttachedQuestion, true), Open(QStringLiteral("contrato.pdf.p7s")),
                      Error(kLocked.arg(QStringLiteral("contrato.pdf.p7s")))};
        QTest::newRow("verification, the detached document")
            << "VerificarsAssinaturaDeDocumento" << "contrato.pdf"
            << Script{Ask(kAttachedQuestion, false), Open(QStringLiteral("contrato.pdf.p7s")),
                      Open(QStringLiteral("contrato.pdf")), Error(kLocked.arg(QStringLiteral("contrato.pdf")))};
    }
    void lockedFile() {
        QFETCH(QString, command);
        QFETCH(QString, locked);
        QFETCH(Script, script);
        const QString message = Path(QStringLiteral("contrato.pdf.p7s"));
        WriteAll(message, MakeMessage(Message::AnaDetached));
        const QByteArray before = ReadAll(message);
        auto* action = form_->findChild<QAction*>(command);
        QVERIFY(action != nullptr);
        {
            const LockHolder holder(Path(locked));
            QVERIFY(holder.held());
            Trigger(action, script);
        }
        QCOMPARE(ReadAll(message), before);
        QVERIFY(!QFile::exists(Path(QStringLiteral("saida.p7s"))));
    }

    // ---------------------------------------------------------- co-signing ---

    void coSigning_data() {
        QTest::addColumn<Message>("start");
        QTest::addColumn<int>("row");
        QTest::addColumn<Script>("script");
        // Signer to the document name it signed; empty: the message must be
        // left byte for byte as it was.
        QTest::addColumn<QMap<QString, QString>>("documentNames");
        const Step message = Open(QStringLiteral("contrato.pdf.p7s"));
        const Step document = Open(QStringLiteral("contrato.pdf"));
        // The new signature names the last file chosen in the open dialog:
        // the message itself when attached, the document when detached.
        QTest::newRow("attached")
            << Message::AnaAttached << int(Bruno)
            << Script{Ask(kCoAttachedQuestion, true), message, Progress(kCoSigning)}
            << QMap<QString, QString>{{QStringLiteral("Ana"), QStringLiteral("contrato.pdf")},
                                      {QStringLiteral("Bruno"), QStringLiteral("contrato.pdf.p7s")}};
        QTest::newRow("detached")
            << Message::AnaDetached << int(Bruno)
            << Script{Ask(kCoAttachedQuestion, false), message, document, Progress(kCoSigning)}
            << QMap<QString, QString>{{QStringLiteral("Ana"), QStringLiteral("contrato.pdf")},
                                      {QStringLiteral("Bruno"), QStringLiteral("contrato.pdf")}};
        QTest::newRow("cancel at the message")
            << Message::AnaAttached << int(Bruno) << Script{Ask(kCoAttachedQuestion, true), CancelOpen()}
            << QMap<QString, QString>();
        QTest::newRow("cancel at the document")
            << Message::AnaDetached << int(Bruno) << Script{Ask(kCoAttachedQuestion, false), message, CancelOpen()}
            << QMap<QString, QString>();
        // Must fail: the message is not there to be read.
        QTest::newRow("missing message")
            << Message::AnaAttached << int(Bruno)
            << Script{Ask(kCoAttachedQuestion, true), Open(QStringLiteral("ausente.pdf")), Error(kMissing)}
            << QMap<QString, QString>();
        // Must fail: the detached document is not there to be read.
        QTest::newRow("missing document")
            << Message::AnaDetached << int(Bruno)
            << Script{Ask(kCoAttachedQuestion, false), message, Open(QStringLiteral("ausente.pdf")), Error(kMissing)}
            << QMap<QString, QString>();
        const QList<QPair<const char*, Row>> refusals{{"no private key", NoKey},
                                                      {"no key usage", NoKeyUsage},
                                                      {"no non-repudiation", DigitalSignatureOnly},
                                                      {"no digital signature", NonRepudiationOnly}};
        for (const auto& [reason, row] : refusals) {
            QTest::addRow("refused, %s, attached", reason)
                << Message::AnaAttached << int(row) << Script{Ask(kCoAttachedQuestion, true), message, Error(kRefused)}
                << QMap<QString, QString>();
            QTest::addRow("refused, %s, detached", reason)
                << Message::AnaDetached << int(row)
                << Script{Ask(kCoAttachedQuestion, false), message, document, Error(kRefused)} << QMap<QString, QString>();
        }
        // The certificate that signed the message co-signing it again: asked
        // first, and declined the message stays as it was.
        QTest::newRow("same signer again, declined")
            << Message::AnaAttached << int(Ana)
            << Script{Ask(kCoAttachedQuestion, true), message, Progress(kCoSigning),
                      Ask(QStringLiteral("O certificado \"Ana\" já assinou \"contrato.pdf.p7s\". Coassinar de novo "
                                         "com ele?"),
                          false),
                      Error(QStringLiteral("O certificado \"Ana\" já assinou \"contrato.pdf.p7s\": a mensagem não "
                                           "foi coassinada de novo."))}
            << QMap<QString, QString>();
        // Must fail: the existing signature covers contrato.pdf, not the
        // document chosen, so Verify refuses it before anything is signed.
        QTest::newRow("detached, wrong document")
            << Message::AnaDetached << int(Bruno)
            << Script{Ask(kCoAttachedQuestion, false), message, Open(QStringLiteral("outro.pdf")), Progress(kCoSigning),
                      Error(QStringLiteral("A assinatura de \"Ana\" não confere com o documento."))}
            << QMap<QString, QString>();
        // Must fail: the message carries no document, and the user said it did.
        QTest::newRow("detached message answered as attached")
            << Message::AnaDetached << int(Bruno)
            << Script{Ask(kCoAttachedQuestion, true), message, Progress(kCoSigning),
                      Error(QStringLiteral("A mensagem assinada não contém o documento: a assinatura é destacada."))}
            << QMap<QString, QString>();
        // Must fail: a tampered message does not verify.
        QTest::newRow("tampered message")
            << Message::BrunoAttachedTampered << int(Ana)
            << Script{Ask(kCoAttachedQuestion, true), message, Progress(kCoSigning),
                      Error(QStringLiteral("A assinatura de \"Bruno\" não confere com o documento."))}
            << QMap<QString, QString>();
    }
    void coSigning() {
        QFETCH(Message, start);
        QFETCH(int, row);
        QFETCH(Script, script);
        using Names = QMap<QString, QString>;
        QFETCH(Names, documentNames);
        const QString message = Path(QStringLiteral("contrato.pdf.p7s"));
        WriteAll(message, MakeMessage(start));
        const QByteArray before = ReadAll(message);
        form_->lstPessoal->setCurrentRow(row);
        Trigger(form_->CoAssinarDocumento, script);

        const QByteArray after = ReadAll(message);
        if (documentNames.isEmpty()) {
            QCOMPARE(after, before);
            return;
        }
        QVERIFY(dialogs_->Errors().isEmpty());
        // Replaced in place: no copy of the old message beside it.
        QCOMPARE(QDir(folder_->path()).entryList(QDir::Files).size(), 4);
        const bool detached = start == Message::AnaDetached;
        QCOMPARE(DocumentNames(after, detached, document_), documentNames);
        const ToolRun verified = OpensslVerify(message, detached);
        QVERIFY2(verified.exitCode == 0, verified.errors.constData());
        QCOMPARE(verified.output, document_);
    }

    // --------------------------------------------------------- verification ---

    void verification_data() {
        QTest::addColumn<Message>("start");
        // The interactions up to the verification's end, boxes of chain
        // problems aside.
        QTest::addColumn<Script>("script");
        // Then one box and one certificate dialog per problem, signer by
        // signer in the message's order.
        QTest::addColumn<ProblemsBySigner>("problems");
        const Step message = Open(QStringLiteral("contrato.pdf.p7s"));
        const Step document = Open(QStringLiteral("contrato.pdf"));
        const Problem untrusted{QStringLiteral("Raiz não confiável"), QStringLiteral("Raiz Desconhecida")};
        const Problem expiredUntrusted{QStringLiteral("Problema desconhecido"), QStringLiteral("Raiz Expirada")};
        const Script attached{Ask(kAttachedQuestion, true), message, Progress(kVerifying)};
        const Script detached{Ask(kAttachedQuestion, false), message, document, Progress(kVerifying)};
        QTest::newRow("good chain, attached: nothing shown") << Message::AnaAttached << attached << ProblemsBySigner();
        QTest::newRow("good chain, detached: nothing shown") << Message::AnaDetached << detached << ProblemsBySigner();
        QTest::newRow("untrusted root")
            << Message::BrunoAttached << attached << ProblemsBySigner{{QStringLiteral("Bruno"), untrusted}};
        QTest::newRow("expired untrusted root: two flags, one text")
            << Message::CarlaAttached << attached << ProblemsBySigner{{QStringLiteral("Carla"), expiredUntrusted}};
        QTest::newRow("two signers, each chain in order")
            << Message::BrunoThenCarla << attached
            << ProblemsBySigner{{QStringLiteral("Bruno"), untrusted}, {QStringLiteral("Carla"), expiredUntrusted}};
        QTest::newRow("two signers, detached, only one chain with a problem")
            << Message::AnaThenBrunoDetached << detached << ProblemsBySigner{{QStringLiteral("Bruno"), untrusted}};
        // Must fail with the service's error, and build no chain: Bruno's
        // would show "Raiz não confiável" and his root's dialog.
        QTest::newRow("tampered content")
            << Message::BrunoAttachedTampered
            << attached + Script{Error(QStringLiteral("A assinatura de \"Bruno\" não confere com o documento."))}
            << ProblemsBySigner();
        // Must fail: the signature covers contrato.pdf, not outro.pdf.
        QTest::newRow("detached, wrong document")
            << Message::AnaDetached
            << Script{Ask(kAttachedQuestion, false), message, Open(QStringLiteral("outro.pdf")), Progress(kVerifying),
                      Error(QStringLiteral("A assinatura de \"Ana\" não confere com o documento."))}
            << ProblemsBySigner();
        // Must fail: the message carries the document, and the user said it did not.
        QTest::newRow("attached message answered as detached")
            << Message::BrunoAttached
            << detached + Script{Error(QStringLiteral("A mensagem assinada já contém o documento: a assinatura não é destacada."))}
            << ProblemsBySigner();
        QTest::newRow("cancel at the message")
            << Message::BrunoAttached << Script{Ask(kAttachedQuestion, true), CancelOpen()} << ProblemsBySigner();
        QTest::newRow("cancel at the document")
            << Message::AnaThenBrunoDetached << Script{Ask(kAttachedQuestion, false), message, CancelOpen()}
            << ProblemsBySigner();
        // Must fail: there is no such message.
        QTest::newRow("missing message")
            << Message::BrunoAttached << Script{Ask(kAttachedQuestion, true), Open(QStringLiteral("ausente.pdf")), Error(kMissing)}
            << ProblemsBySigner();
    }
    void verification() {
        QFETCH(Message, start);
        QFETCH(Script, script);
        QFETCH(ProblemsBySigner, problems);
        const QByteArray signedMessage = MakeMessage(start);
        WriteAll(Path(QStringLiteral("contrato.pdf.p7s")), signedMessage);
        QStringList displayed;
        if (!problems.isEmpty()) {
            const bool detached = start == Message::AnaThenBrunoDetached;
            for (const auto& [signer, ignored] : SignersAndDocumentNames(signedMessage, detached, document_)) {
                if (problems.contains(signer)) {
                    script.append(Error(kProblem + problems[signer].text));
                    displayed.append(problems[signer].shown);
                }
            }
            QCOMPARE(displayed.size(), problems.size());
        }
        // Verification never depends on the selection in "Pessoal".
        form_->lstPessoal->clearSelection();
        form_->lstPessoal->setCurrentRow(-1);
        Trigger(form_->VerificarsAssinaturaDeDocumento, script);
        QCOMPARE(displayed_, displayed);
    }

    // Both signing commands start from a selected certificate: without
    // one they show nothing at all (any dialog would fail the script).
    void noSelectionDoesNothing_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("signing") << "AssinarDocumento";
        QTest::newRow("co-signing") << "CoAssinarDocumento";
    }
    void noSelectionDoesNothing() {
        QFETCH(QString, command);
        form_->lstPessoal->clearSelection();
        form_->lstPessoal->setCurrentRow(-1);
        auto* action = form_->findChild<QAction*>(command);
        QVERIFY(action != nullptr);
        Trigger(action, {});
        QVERIFY(dialogs_->AllShown().isEmpty());
    }

    // The window's own signer step: the signing time is read as the signer
    // is built, and the document name is the file-name part of the document
    // the command passes, whatever the open dialog holds meanwhile.
    void signerNamesTheGivenDocument() {
        form_->odlgCertificados->FileName = Path(QStringLiteral("outro.pdf"));
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const auto signer = form_->PrepararSignatario(storetest::ItemOf(QStringLiteral("My"), Ana + 1),
                                                      Path(QStringLiteral("contrato.pdf")));
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        const auto attributes = signer->AuthenticatedAttributes();
        QCOMPARE(attributes->Count(), 2);
        const auto time = As<IAttribute>(attributes->Item(1));
        const auto name = As<IAttribute>(attributes->Item(2));
        QCOMPARE(time->Name(), AttributeName::SigningTime);
        QVERIFY(time->Value().toDateTime() >= before && time->Value().toDateTime() <= after);
        QCOMPARE(name->Name(), AttributeName::DocumentName);
        QCOMPARE(name->Value().toString(), QStringLiteral("contrato.pdf"));
    }
};

QTEST_MAIN(SignatureFlowsTest)
#include "tst_signature_flows.moc"
