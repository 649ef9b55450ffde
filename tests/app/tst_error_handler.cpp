// The application-wide error handler: a failure that leaves a command is
// shown once in an error box, in Portuguese, and the program goes on; the
// log gets the same text with the reason behind it.

#include "Application.h"
#include "ErrorHandler.h"
#include "ScriptedDialogs.h"
#include "ServiceErrors.h"
#include "TestStores.h"

#include "CertServiceError.h"
#include "ServiceLog.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <new>
#include <stdexcept>
#include <sys/stat.h>

namespace {

using Thrower = std::function<void()>;

// A command receiver whose one command fails the first time it runs.
class FlakyCommand : public QObject {
public:
    int runs = 0;
    void Run() {
        ++runs;
        if (runs == 1) {
            throw certservice::CertServiceError(certservice::ErrorKind::NotFound,
                                                QStringLiteral("O repositório \"Root\" não existe."),
                                                QStringLiteral("no such store"));
        }
    }
};

// An object whose event handling fails, as a widget's event handler might.
class FailingReceiver : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            throw certservice::CertServiceError(certservice::ErrorKind::Internal,
                                                QStringLiteral("Falha no tratamento do evento."),
                                                QStringLiteral("event handler reason"));
        }
        return QObject::event(event);
    }
};

// What the log file gained since the test began.
class LogWatch {
public:
    LogWatch() : start_(QFileInfo(certservice::LogFilePath()).size()) {}
    QString Added() const {
        QFile file(certservice::LogFilePath());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        file.seek(start_);
        return QString::fromUtf8(file.readAll());
    }

private:
    qint64 start_;
};

}  // namespace

Q_DECLARE_METATYPE(Thrower)

class ErrorHandlerTest : public QObject {
    Q_OBJECT

private slots:
    // After Qt Test's own message handler, as the program does at start.
    void initTestCase() { certservice::InstallLog(); }

    void showsTheMessageOfWhatWasThrown_data() {
        QTest::addColumn<Thrower>("thrower");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("reason");
        QTest::newRow("service error: its Portuguese message, not the detail")
            << Thrower([] {
                   throw certservice::CertServiceError(certservice::ErrorKind::WrongPassword,
                                                       QStringLiteral("A senha está incorreta."),
                                                       QStringLiteral("mac verify failure"));
               })
            << "A senha está incorreta." << "mac verify failure";
        QTest::newRow("out of memory: said in Portuguese")
            << Thrower([] { throw std::bad_alloc(); }) << "Não há memória suficiente para concluir a operação."
            << "std::bad_alloc";
        // A library's what() is English and means nothing to the user.
        QTest::newRow("standard exception: a Portuguese text, what() to the log only")
            << Thrower([] { throw std::length_error("basic_string::_M_create"); })
            << "Ocorreu um erro interno e a operação não foi concluída." << "basic_string::_M_create";
        QTest::newRow("anything else: a generic text") << Thrower([] { throw 42; })
                                                        << "Ocorreu um erro inesperado." << QString();
    }

    void showsTheMessageOfWhatWasThrown() {
        QFETCH(Thrower, thrower);
        QFETCH(QString, message);
        QFETCH(QString, reason);
        const LogWatch log;
        ScriptedDialogs dialogs;
        dialogs.ExpectError(message);
        RunCommand(dialogs, thrower);
        QCOMPARE(dialogs.Errors(), QStringList{message});
        QCOMPARE(dialogs.AllShown().size(), 1);
        const QString logged = log.Added();
        QVERIFY2(logged.contains(message), qPrintable(logged));
        QVERIFY2(logged.contains(reason), qPrintable(logged));
    }

    // The box says what went wrong in a sentence; why (the system's or
    // SQLite's reason) is only in the log, which only the user may read.
    void failingStoreAccessLeavesItsReasonInTheLog_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        QTest::newRow("data folder below a file: the system's reason") << "folder" << "Not a directory";
        QTest::newRow("database that is not one: SQLite's reason") << "database" << "file is not a database";
    }

    void failingStoreAccessLeavesItsReasonInTheLog() {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        certservice::ServicePaths paths = storetest::UseFreshStores();
        const QString base = QFileInfo(paths.dataFolder).path();
        QVERIFY(QDir().mkpath(base));
        if (damage == QLatin1String("folder")) {
            QFile blocker(base + QStringLiteral("/arquivo"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            paths.dataFolder = blocker.fileName() + QStringLiteral("/chancela");
            certservice::SetPaths(paths);
        } else {
            QVERIFY(QDir().mkpath(paths.dataFolder));
            QVERIFY(::chmod(QFile::encodeName(paths.dataFolder).constData(), 0700) == 0);
            QFile database(paths.dataFolder + QStringLiteral("/stores.sqlite"));
            QVERIFY(database.open(QIODevice::WriteOnly));
            database.write(QByteArray(4096, 'x'));
            database.close();
            QVERIFY(database.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        }
        const auto access = [] { storetest::OpenStore(QStringLiteral("My")); };
        // The box shows exactly the service's own message, whatever it is.
        const QString message = ServiceErrorOf(access);
        QVERIFY(message != kNoServiceError);

        const LogWatch log;
        ScriptedDialogs dialogs;
        dialogs.ExpectError(message);
        RunCommand(dialogs, access);
        QVERIFY(!dialogs.Errors().constFirst().contains(reason));
        const QString logged = log.Added();
        QVERIFY2(logged.contains(message), qPrintable(logged));
        QVERIFY2(logged.contains(reason), qPrintable(logged));

        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(certservice::LogFilePath()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, 0600u);
    }

    void commandThatSucceedsShowsNothing() {
        ScriptedDialogs dialogs;
        bool ran = false;
        RunCommand(dialogs, [&ran] { ran = true; });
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
        QCOMPARE(dialogs.AllShown().size(), 1);
    }

    void failureInAnEventHandlerIsShownByTheApplication() {
        ScriptedDialogs dialogs;
        auto* application = qobject_cast<Application*>(QCoreApplication::instance());
        QVERIFY(application != nullptr);
        application->SetDialogs(&dialogs);
        FailingReceiver receiver;
        QEvent event(QEvent::User);

        const LogWatch log;
        dialogs.ExpectError(QStringLiteral("Falha no tratamento do evento."));
        QCoreApplication::sendEvent(&receiver, &event);
        application->SetDialogs(nullptr);
        QCOMPARE(dialogs.Errors(), QStringList{QStringLiteral("Falha no tratamento do evento.")});
        QVERIFY2(log.Added().contains(QStringLiteral("event handler reason")), qPrintable(log.Added()));

        // Other events still arrive.
        QEvent other(QEvent::Timer);
        QCoreApplication::sendEvent(&receiver, &other);
        QCOMPARE(dialogs.AllShown().size(), 1);
    }
};

// The program's own application object, so that its notify() is the one
// events go through.
int main(int argc, char** argv) {
    Application application(argc, argv);
    ErrorHandlerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_error_handler.moc"
