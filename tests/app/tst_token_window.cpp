// The real window under an X server (Xvfb), with the real dialogs and no
// scripted user: the dialogs are answered by what a user does, keys typed
// through the X server (xdotool) into whatever window has the focus, and
// clicks on the screen. Signing with a token's key: the PIN prompt is the
// active window, with the focus in its field, for as long as it is up (no
// progress dialog opens over it), and takes the PIN typed; cancelling it,
// or answering "Não" to the last try, writes nothing; the program lives on.
// Opening an envelope, whose PIN is asked while the work runs, keeps the
// prompt the active window too. Cancelling a signature that waits for a time-stamp server that never
// answers ends the work at once, writes nothing, and the window takes no
// click while the work runs.

#include "QtDialogs.h"
#include "WorkProgressDialog.h"
#include "ShimToken.h"
#include "SilentServer.h"
#include "TestStores.h"
#include "TokenPinPrompt.h"
#include "TokenPki.h"
#include "Unit1.h"

#include "ServiceEnvironment.h"
#include "StoreAdmin.h"
#include "Tokens.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>


using namespace certservice;
using namespace tokentest;

namespace {

// Keys or clicks through the X server, as the user's own.
void Xdotool(const QStringList& arguments) {
    QProcess::startDetached(QStringLiteral("xdotool"), arguments);
}

void TypeAndEnter(const QString& text) {
    QProcess::startDetached(QStringLiteral("sh"), {QStringLiteral("-c"),
                                                   QStringLiteral("xdotool type --delay 20 '%1' && xdotool key Return")
                                                       .arg(text)});
}

void ClickAt(const QPoint& global) {
    Xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
             QStringLiteral("click"), QStringLiteral("1")});
}

WorkProgressDialog* VisibleProgress() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* progress = qobject_cast<WorkProgressDialog*>(widget);
        if (progress != nullptr && progress->isVisible()) {
            return progress;
        }
    }
    return nullptr;
}

template <class Kind>
Kind* ActiveModal() {
    auto* modal = qobject_cast<Kind*>(QApplication::activeModalWidget());
    return modal != nullptr && modal->isVisible() ? modal : nullptr;
}

// What the user does next, on the windows the program shows: each step
// waits for its window, then acts on it (and may hold, checking, before it
// is done). Driven by a timer, since the command runs its own event loops
// until it ends.
class User {
public:
    struct Step {
        QString what;
        // Whether the step is done; called at every tick until it is.
        std::function<bool()> tick;
    };

    explicit User(QList<Step> steps) : steps_(std::move(steps)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (next_ < steps_.size() && steps_[next_].tick()) {
                ++next_;
            }
        });
        timer_.start();
    }

    QString Missing() const { return next_ < steps_.size() ? steps_[next_].what : QString(); }

private:
    QList<Step> steps_;
    qsizetype next_ = 0;
    QTimer timer_;
};

// The path put in the picker's name field (typing it would bring up the
// field's completer), and Enter pressed; done once the picker has gone.
User::Step ChooseFile(const QString& path) {
    auto typedInto = std::make_shared<std::optional<QPointer<QFileDialog>>>();
    return {QStringLiteral("a file dialog for %1").arg(path), [path, typedInto] {
                if (typedInto->has_value()) {
                    return (*typedInto)->isNull() || !(**typedInto)->isVisible();
                }
                auto* picker = ActiveModal<QFileDialog>();
                auto* field = picker != nullptr ? qobject_cast<QLineEdit*>(picker->focusWidget()) : nullptr;
                if (field == nullptr || QApplication::activeWindow() != picker) {
                    return false;
                }
                *typedInto = picker;
                field->setText(path);
                Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
                return false;
            }};
}

// A question box whose text starts with `text`, answered by the keys given.
User::Step AnswerBox(const QString& text, const QStringList& keys) {
    return {QStringLiteral("the box \"%1\"").arg(text), [text, keys] {
                auto* box = ActiveModal<QMessageBox>();
                if (box == nullptr || !box->text().startsWith(text) || QApplication::activeWindow() != box) {
                    return false;
                }
                Xdotool(QStringList{QStringLiteral("key")} + keys);
                return true;
            }};
}

// Once the PIN prompt is up, it must stay the active window, its field
// focused and no progress dialog shown, for longer than the delay after
// which long work shows one; then `answer` is typed.
User::Step HoldPinPrompt(QStringList& failures, const std::function<void()>& answer) {
    auto since = std::make_shared<QElapsedTimer>();
    return {QStringLiteral("the PIN prompt"), [&failures, since, answer] {
                auto* prompt = ActiveModal<QInputDialog>();
                if (prompt == nullptr || prompt->windowTitle() != QStringLiteral("PIN do token")) {
                    if (since->isValid()) {
                        failures << QStringLiteral("the PIN prompt lost its place to %1")
                                             .arg(QApplication::activeModalWidget() != nullptr
                                                      ? QApplication::activeModalWidget()->windowTitle()
                                                      : QStringLiteral("nothing"));
                    }
                    return false;
                }
                if (!since->isValid()) {
                    since->start();
                }
                if (QApplication::activeWindow() != prompt || qobject_cast<QLineEdit*>(prompt->focusWidget()) == nullptr) {
                    return false;  // activation takes a moment
                }
                if (VisibleProgress() != nullptr) {
                    failures << QStringLiteral("a progress dialog is shown with the PIN prompt");
                }
                if (since->elapsed() < 1000) {
                    return false;
                }
                answer();
                return true;
            }};
}

// A dialog nobody answers fails the test instead of hanging it: every
// modal window is closed after a minute.
class Watchdog {
public:
    Watchdog() {
        timer_.setInterval(60000);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            while (QWidget* modal = QApplication::activeModalWidget()) {
                modal->close();
                if (modal->isVisible()) {
                    break;
                }
            }
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

}  // namespace

class TokenWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signsWithThePinTypedInItsPrompt_data();
    void signsWithThePinTypedInItsPrompt();
    void cancelStopsATimestampWaitAtOnce();
    void opensAnEnvelopeWithThePinAskedDuringTheWork();

private:
    QString Path(const QString& name) const { return folder_->filePath(name); }
    QString WriteDocument() const {
        QFile file(Path(QStringLiteral("peticao.txt")));
        if (!file.open(QIODevice::WriteOnly) || file.write("Petição à 2ª Vara.\r\n") < 0) {
            qFatal("cannot write the document");
        }
        return file.fileName();
    }
    void Select(const QString& name) {
        const auto items = form_->lstPessoal->findItems(name, Qt::MatchExactly);
        QVERIFY(!items.isEmpty());
        form_->lstPessoal->setCurrentItem(items.first());
        items.first()->setSelected(true);
    }
    QStringList FolderEntries() const { return QDir(folder_->path()).entryList(QDir::Files | QDir::Hidden); }

    std::unique_ptr<QTemporaryDir> files_;
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<QtDialogs> dialogs_;
    std::unique_ptr<TForm1> form_;
    testpki::Issued root_;
    testpki::Issued counted_;  // key on the shim's token
    testpki::Issued stored_;   // key in the store
    ShimToken token_;
};

void TokenWindowTest::initTestCase() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        QSKIP("needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
    }
    if (QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}) != 0) {
        QSKIP("xdotool is not installed");
    }
    files_ = std::make_unique<QTemporaryDir>(storetest::ScratchFolder() + QStringLiteral("/files-XXXXXX"));
    root_ = testpki::MakeRoot(QStringLiteral("Raiz da Janela"), testpki::KeyKind::Rsa2048);
    counted_ = Signer(QStringLiteral("Carlos Contado"), root_, testpki::KeyKind::Rsa2048);
    stored_ = Signer(QStringLiteral("Ana Guardada"), root_, testpki::KeyKind::EcP256);
    storetest::UseFreshStores();
    AddToStore(QStringLiteral("Root"), root_.certificateDer);
    AddToStore(QStringLiteral("My"), stored_.certificateDer, stored_.privateKeyDer);
    token_ = MakeShimToken({{&counted_, QByteArray("\x11", 1), QStringLiteral("carlos")}});
}

void TokenWindowTest::init() {
    folder_ = std::make_unique<QTemporaryDir>(storetest::ScratchFolder() + QStringLiteral("/janela-XXXXXX"));
    ResetShimCounters(token_);
    dialogs_ = std::make_unique<QtDialogs>();
    InstallTokenPinPrompt(*dialogs_);
    form_ = std::make_unique<TForm1>(*dialogs_);
    form_->show();
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    form_->cmbStores->setCurrentIndex(0);
    form_->cmbStoresChange();
}

void TokenWindowTest::cleanup() {
    form_.reset();
    dialogs_.reset();
    SetPinHook({});
    SetLastTryHook({});
}

void TokenWindowTest::signsWithThePinTypedInItsPrompt_data() {
    QTest::addColumn<int>("wrongBefore");  // wrong PINs the token has counted
    QTest::addColumn<QString>("answer");   // "pin", "cancel" or "no to the last try"
    QTest::newRow("PIN typed") << 0 << "pin";
    QTest::newRow("prompt cancelled") << 0 << "cancel";
    QTest::newRow("last try refused") << kShimTries - 1 << "no to the last try";
}

void TokenWindowTest::signsWithThePinTypedInItsPrompt() {
    QFETCH(int, wrongBefore);
    QFETCH(QString, answer);
    if (wrongBefore > 0) {
        QFile state(token_.stateFile);
        QVERIFY(state.open(QIODevice::WriteOnly));
        state.write("wrong=" + QByteArray::number(wrongBefore) + "\n");
    }
    const QString document = WriteDocument();
    const QString signature = Path(QStringLiteral("peticao.txt.p7s"));
    Select(QStringLiteral("Carlos Contado"));

    QStringList failures;
    QList<User::Step> steps{ChooseFile(document), ChooseFile(signature),
                            AnswerBox(QStringLiteral("Assinatura atachada"), {QStringLiteral("alt+n")})};
    if (answer == QStringLiteral("pin")) {
        steps << HoldPinPrompt(failures, [] { TypeAndEnter(kShimPin); });
    } else if (answer == QStringLiteral("cancel")) {
        steps << HoldPinPrompt(failures, [] { Xdotool({QStringLiteral("key"), QStringLiteral("Escape")}); });
        steps << AnswerBox(QStringLiteral("O PIN do token"), {QStringLiteral("Return")});
    } else {
        steps << AnswerBox(QStringLiteral("Esta é a última tentativa"), {QStringLiteral("alt+n")});
        steps << AnswerBox(QStringLiteral("O PIN do token"), {QStringLiteral("Return")});
    }
    const auto user = std::make_unique<User>(steps);
    const Watchdog watchdog;
    QVERIFY(form_->AssinarDocumento->isEnabled());
    form_->AssinarDocumento->trigger();

    QVERIFY2(user->Missing().isEmpty(), qPrintable(QStringLiteral("never shown: ") + user->Missing()));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
    const QMap<QString, long> counters = ShimCounters(token_);
    if (answer == QStringLiteral("pin")) {
        QCOMPARE(counters.value(QStringLiteral("logins")), 1L);
        QVERIFY(QFile::exists(signature));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("cms"), QStringLiteral("-verify"), QStringLiteral("-binary"), QStringLiteral("-inform"),
                       QStringLiteral("DER"), QStringLiteral("-in"), signature, QStringLiteral("-content"), document,
                       QStringLiteral("-noverify"), QStringLiteral("-out"), QStringLiteral("/dev/null")});
        QVERIFY(openssl.waitForFinished(30000));
        QVERIFY2(openssl.exitCode() == 0, openssl.readAllStandardError().constData());
    } else {
        // No try spent, nothing written, not even a temporary file.
        QCOMPARE(counters.value(QStringLiteral("logins")), 0L);
        QCOMPARE(FolderEntries(), QStringList{QStringLiteral("peticao.txt")});
    }
    // The window lives on and takes the next command.
    QVERIFY(form_->isVisible());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void TokenWindowTest::cancelStopsATimestampWaitAtOnce() {
    const SilentServer server;
    {
        QSettings settings(CurrentPaths().configFolder + QStringLiteral("/chancela.conf"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("carimboDoTempo/ligado"), true);
        settings.setValue(QStringLiteral("carimboDoTempo/servidores"), QStringList{server.Url()});
    }
    const QString document = WriteDocument();
    const QString signature = Path(QStringLiteral("peticao.txt.p7s"));
    Select(QStringLiteral("Ana Guardada"));

    QElapsedTimer sinceCancel;
    bool menuOpened = false;
    bool progressLeftEarly = false;
    QStringList labels;
    auto clickedMenu = std::make_shared<QElapsedTimer>();
    User user({ChooseFile(document), ChooseFile(signature),
               AnswerBox(QStringLiteral("Assinatura atachada"), {QStringLiteral("alt+n")}),
               // The dialog says which server it waits for; a click on the
               // window's menu meanwhile opens nothing.
               {QStringLiteral("the wait for the server"),
                [&] {
                    WorkProgressDialog* progress = VisibleProgress();
                    if (progress == nullptr || !progress->LabelText().contains(server.Url())) {
                        return false;
                    }
                    labels << progress->LabelText();
                    if (!clickedMenu->isValid()) {
                        const QRect title = form_->MainMenu->actionGeometry(form_->UtilitiesMenu->menuAction());
                        ClickAt(form_->MainMenu->mapToGlobal(title.center()));
                        clickedMenu->start();
                        return false;
                    }
                    menuOpened = menuOpened || form_->UtilitiesMenu->isVisible();
                    return clickedMenu->elapsed() > 500;
                }},
               {QStringLiteral("Cancelar"),
                [&] {
                    WorkProgressDialog* progress = VisibleProgress();
                    if (progress == nullptr) {
                        return false;
                    }
                    QPushButton* cancel = progress->CancelButton();
                    QObject::connect(cancel, &QPushButton::clicked, [&sinceCancel] { sinceCancel.start(); });
                    ClickAt(cancel->mapToGlobal(cancel->rect().center()));
                    return true;
                }},
               // Until the work has ended the dialog stays, and so the
               // window takes no input.
               {QStringLiteral("the end"), [&] {
                    if (sinceCancel.isValid() && VisibleProgress() == nullptr) {
                        progressLeftEarly = true;
                    }
                    return false;
                }}});
    const Watchdog watchdog;
    form_->AssinarDocumento->trigger();
    const qint64 stopped = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;

    QCOMPARE(user.Missing(), QStringLiteral("the end"));
    QVERIFY(!labels.isEmpty());
    QCOMPARE(labels.constFirst(), QStringLiteral("Aguardando o servidor de carimbo do tempo %1…").arg(server.Url()));
    QVERIFY2(!menuOpened, "the window's menu opened while the work ran");
    QVERIFY2(!progressLeftEarly, "the progress dialog went before the work ended");
    QVERIFY2(stopped >= 0 && stopped < 1000, qPrintable(QStringLiteral("ended %1 ms after Cancelar").arg(stopped)));
    QCOMPARE(FolderEntries(), QStringList{QStringLiteral("peticao.txt")});
    QVERIFY(!form_->UtilitiesMenu->isVisible());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

// Which key opens an envelope is known only once the work has read it: the
// PIN is asked from the work, and the prompt is still the active window,
// with no progress dialog over it however long it stays up.
void TokenWindowTest::opensAnEnvelopeWithThePinAskedDuringTheWork() {
    const QByteArray content("Conteúdo do envelope.");
    const QString recipient = Path(QStringLiteral("carlos.pem"));
    const QString plain = Path(QStringLiteral("carta"));
    const QString envelope = Path(QStringLiteral("carta.p7m"));
    const std::pair<QString, QByteArray> files[] = {{recipient, counted_.certificatePem().toLatin1()}, {plain, content}};
    for (const auto& [name, bytes] : files) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("cms"), QStringLiteral("-encrypt"), QStringLiteral("-binary"),
                   QStringLiteral("-aes-256-cbc"), QStringLiteral("-in"), plain, QStringLiteral("-outform"),
                   QStringLiteral("DER"), QStringLiteral("-out"), envelope, recipient});
    QVERIFY(openssl.waitForFinished(30000));
    QVERIFY2(openssl.exitCode() == 0, openssl.readAllStandardError().constData());
    const QString opened = Path(QStringLiteral("carta-aberta"));

    QStringList failures;
    User user({ChooseFile(envelope), ChooseFile(opened),
               HoldPinPrompt(failures, [] { TypeAndEnter(kShimPin); })});
    const Watchdog watchdog;
    QVERIFY(form_->AbrirEnvelope->isEnabled());
    form_->AbrirEnvelope->trigger();

    QVERIFY2(user.Missing().isEmpty(), qPrintable(QStringLiteral("never shown: ") + user.Missing()));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
    QCOMPARE(ShimCounters(token_).value(QStringLiteral("logins")), 1L);
    QFile result(opened);
    QVERIFY(result.open(QIODevice::ReadOnly));
    QCOMPARE(result.readAll(), content);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

QTEST_MAIN(TokenWindowTest)

#include "tst_token_window.moc"
