// The application-wide error handler: a failure that leaves a command is
// shown once in an error box, and the program goes on.

#include "Application.h"
#include "ErrorHandler.h"
#include "ScriptedDialogs.h"

#include "CertServiceError.h"

#include <QEvent>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <stdexcept>

namespace {

using Thrower = std::function<void()>;

// A command receiver whose one command fails the first time it runs.
class FlakyCommand : public QObject {
public:
    int runs = 0;
    // Counts the run before throwing, so a test can tell that a failed command was really called,
    // and the second call finds runs at 2 and succeeds.
    void Run() {
        ++runs;
        if (runs == 1) {
            throw certservice::CertServiceError(QStringLiteral("O repositório \"Root\" não existe."),
                                                QStringLiteral("no such store"));
        }
    }
};

// An object whose event handling fails, as a widget's event handler might.
class FailingReceiver : public QObject {
public:
    // Throws only for QEvent::User and passes other types on, so one object serves for both the
    // failing event and the one that must still arrive.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            throw std::runtime_error("Falha no tratamento do evento.");
        }
        return QObject::event(event);
    }
};

}  // namespace

// Lets a std::function be a column of the test table, which QFETCH then reads back by this type.
// The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Thrower)

class ErrorHandlerTest : public QObject {
    Q_OBJECT

private slots:
    void showsTheMessageOfWhatWasThrown_data() {
        QTest::addColumn<Thrower>("thrower");
        QTest::addColumn<QString>("message");
        QTest::newRow("service error: its Portuguese message, not the detail")
            << Thrower([] {
                   throw certservice::CertServiceError(QStringLiteral("A senha está incorreta."),
                                                       QStringLiteral("mac verify failure"));
               })
            << "A senha está incorreta.";
        QTest::newRow("standard exception: what(), as UTF-8")
            << Thrower([] { throw std::runtime_error("Não foi possível gravar \"ação.txt\"."); })
            << "Não foi possível gravar \"ação.txt\".";
        QTest::newRow("anything else: a generic text") << Thrower([] { throw 42; })
                                                        << "Ocorreu um erro inesperado.";
    }

    // The error is announced before the command runs, because the scripted dialogs answer from
    // what was expected. Checking AllShown as well as Errors rules out a second box of another
    // kind.
    void showsTheMessageOfWhatWasThrown() {
        QFETCH(Thrower, thrower);
        QFETCH(QString, message);
        ScriptedDialogs dialogs;
        dialogs.ExpectError(message);
        RunCommand(dialogs, thrower);
        QCOMPARE(dialogs.Errors(), QStringList{message});
        QCOMPARE(dialogs.AllShown().size(), 1);
    }

    void commandThatSucceedsShowsNothing() {
        ScriptedDialogs dialogs;
        bool ran = false;
        RunCommand(dialogs, [&ran] { ran = true; });
        // Without this flag, a RunCommand that never called its argument would pass too, as it
        // also shows nothing.
        QVERIFY(ran);
        QVERIFY(dialogs.AllShown().isEmpty());
    }

    void connectedCommandReportsOnceAndStaysUsable() {
        ScriptedDialogs dialogs;
        QPushButton button(QStringLiteral("Remover"));
        FlakyCommand command;
        ConnectCommand(dialogs, &button, &QPushButton::clicked, &command, &FlakyCommand::Run);

        dialogs.ExpectError(QStringLiteral("O repositório \"Root\" não existe."));
        button.click();
        QCOMPARE(command.runs, 1);
        QCOMPARE(dialogs.Errors().size(), 1);

        // The next click runs the command again and it succeeds, silently.
        button.click();
        QCOMPARE(command.runs, 2);
        // Still 1, the box from the first click: the list keeps growing over the test, so a second
        // box would make it 2.
        QCOMPARE(dialogs.AllShown().size(), 1);
    }

    void failureInAnEventHandlerIsShownByTheApplication() {
        ScriptedDialogs dialogs;
        auto* application = qobject_cast<Application*>(QCoreApplication::instance());
        QVERIFY(application != nullptr);
        application->SetDialogs(&dialogs);
        FailingReceiver receiver;
        QEvent event(QEvent::User);

        dialogs.ExpectError(QStringLiteral("Falha no tratamento do evento."));
        QCoreApplication::sendEvent(&receiver, &event);
        // Taken back before the comparison, since a failed QCOMPARE returns at once and the
        // application would keep a pointer to a local object that is gone.
        application->SetDialogs(nullptr);
        QCOMPARE(dialogs.Errors(), QStringList{QStringLiteral("Falha no tratamento do evento.")});

        // Other events still arrive.
        QEvent other(QEvent::Timer);
        QCoreApplication::sendEvent(&receiver, &other);
        QCOMPARE(dialogs.AllShown().size(), 1);
    }
};

// The program's own application object, so that its notify() is the one
// events go through.
int main(int argc, char** argv) {
    // Must exist before the tests run: QPushButton needs an application object, and the event test
    // looks up this very instance to give it the dialogs.
    Application application(argc, argv);
    ErrorHandlerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ErrorHandlerTest.moc"
