// Long work off the GUI thread: the window keeps processing events while it
// runs, its result or its failure comes back on the GUI thread, and the real
// progress dialog shows only for work that takes long.

#include "LongWork.h"
#include "WorkProgressDialog.h"
#include "QtDialogs.h"
#include "ScriptedDialogs.h"
#include "ServiceErrors.h"
#include "TestStores.h"

#include "WorkStage.h"

#include "CertServiceError.h"
#include "StoreAdmin.h"
#include "TestPki.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <new>

using namespace certservice;

namespace {

const QString kLabel = QStringLiteral("Assinando \"contrato.pdf\"…");

// Counts the GUI thread's timer ticks while it lives.
class Ticker {
public:
    Ticker() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { ++ticks_; });
        timer_.start();
    }
    int ticks() const { return ticks_; }

private:
    QTimer timer_;
    int ticks_ = 0;
};

// The progress dialogs seen while the GUI thread processed events: their
// labels, each once.
class ProgressWatch {
public:
    ProgressWatch() {
        poll_.setInterval(10);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* progress = qobject_cast<WorkProgressDialog*>(widget);
                if (progress != nullptr && progress->isVisible() && !labels_.contains(progress->LabelText())) {
                    labels_ << progress->LabelText();
                    modal_ = progress->isModal();
                    title_ = progress->windowTitle();
                }
            }
        });
        poll_.start();
    }
    const QStringList& labels() const { return labels_; }
    bool modal() const { return modal_; }
    const QString& title() const { return title_; }

private:
    QTimer poll_;
    QStringList labels_;
    bool modal_ = false;
    QString title_;
};

WorkProgressDialog* VisibleProgress() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* progress = qobject_cast<WorkProgressDialog*>(widget);
        if (progress != nullptr && progress->isVisible()) {
            return progress;
        }
    }
    return nullptr;
}

bool AnyProgressDialogLeft() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<WorkProgressDialog*>(widget) != nullptr) {
            return true;
        }
    }
    return false;
}

}  // namespace

class LongWorkTest : public QObject {
    Q_OBJECT

private slots:
    void init() { storetest::UseFreshStores(); }

    // The work reads a store on its own thread (its own connection) while
    // the GUI thread's timer goes on ticking; the list comes back.
    void resultComesBackWhileTheGuiThreadTicks() {
        const QByteArray root = testpki::MakeRoot(QStringLiteral("Raiz")).certificateDer;
        AddToStore(QStringLiteral("Root"), root);
        ScriptedDialogs dialogs;
        dialogs.ExpectProgress(kLabel);
        const Ticker ticker;
        QThread* workThread = nullptr;
        const QList<QByteArray> listed = RunLongWork(dialogs, kLabel, [&workThread] {
            workThread = QThread::currentThread();
            QThread::msleep(300);
            return CertificatesInStore(QStringLiteral("Root"));
        });
        QCOMPARE(listed, QList<QByteArray>{root});
        QVERIFY(workThread != nullptr && workThread != QThread::currentThread());
        // 300 ms at one tick per 10 ms; a GUI thread that only waited has none.
        QVERIFY2(ticker.ticks() >= 10, qPrintable(QString::number(ticker.ticks())));
        QCOMPARE(dialogs.AllShown().size(), 1);
        QCOMPARE(dialogs.AllShown().constFirst().text, kLabel);
        // And the GUI thread's own connection still works after.
        QCOMPARE(CertificatesInStore(QStringLiteral("Root")), QList<QByteArray>{root});
    }

    // The failure of the work is the service's own error, message and
    // detail, on the GUI thread, where RunCommand shows it.
    void serviceFailureComesBackAsItself() {
        ServicePaths paths = storetest::UseFreshStores();
        QVERIFY(QDir().mkpath(QFileInfo(paths.dataFolder).path()));
        QFile blocker(QFileInfo(paths.dataFolder).path() + QStringLiteral("/arquivo"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        paths.dataFolder = blocker.fileName() + QStringLiteral("/chancela");
        SetPaths(paths);

        ScriptedDialogs dialogs;
        dialogs.ExpectProgress(kLabel);
        QString detail;
        // Must fail: the data folder would be below a plain file.
        QCOMPARE_SERVICE_ERROR(
            [&] {
                try {
                    RunLongWork(dialogs, kLabel, [] { CertificatesInStore(QStringLiteral("My")); });
                } catch (const CertServiceError& error) {
                    detail = error.detail();
                    throw;
                }
            },
            QStringLiteral("Não foi possível verificar \"%1\".").arg(paths.dataFolder));
        QCOMPARE(detail, QStringLiteral("Not a directory"));
    }

    void otherFailuresComeBackWithTheirType() {
        ScriptedDialogs dialogs;
        dialogs.ExpectProgress(kLabel);
        dialogs.ExpectProgress(kLabel);
        QVERIFY_THROWS_EXCEPTION(std::bad_alloc, RunLongWork(dialogs, kLabel, [] { throw std::bad_alloc(); }));
        bool caught = false;
        try {
            RunLongWork(dialogs, kLabel, [] { throw 7; });
        } catch (int value) {
            caught = value == 7;
        }
        QVERIFY(caught);
    }

    // The real dialog: a busy bar under the label, modal, only once the work
    // has taken longer than the delay, and gone when it ends.
    void progressDialogShowsOnlyForSlowWork_data() {
        QTest::addColumn<int>("milliseconds");
        QTest::addColumn<bool>("shown");
        QTest::newRow("fast work: no dialog") << 20 << false;
        QTest::newRow("slow work: the dialog") << 1200 << true;
    }

    void progressDialogShowsOnlyForSlowWork() {
        QFETCH(int, milliseconds);
        QFETCH(bool, shown);
        QtDialogs dialogs;
        const ProgressWatch watch;
        const int result = RunLongWork(dialogs, kLabel, [milliseconds] {
            QThread::msleep(static_cast<unsigned long>(milliseconds));
            return 42;
        });
        QCOMPARE(result, 42);
        QCOMPARE(watch.labels(), shown ? QStringList{kLabel} : QStringList());
        if (shown) {
            QVERIFY(watch.modal());
            QCOMPARE(watch.title(), QStringLiteral("Aguarde"));
        }
        QVERIFY(!AnyProgressDialogLeft());
    }

    // A service hook that asks the user during long work (adding to "Root"
    // asks for confirmation) reaches a box shown by the GUI thread, and the
    // answer goes back to the worker.
    void questionFromTheWorkIsAskedOnTheGuiThread() {
        QtDialogs dialogs;
        QThread* boxThread = nullptr;
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxThread = box->thread();
                box->button(QMessageBox::Yes)->click();
            }
        });
        answer.start();
        const bool confirmed = RunLongWork(dialogs, kLabel, [&dialogs] {
            return dialogs.Confirm(QStringLiteral("Confiar nesta raiz?"));
        });
        QVERIFY(confirmed);
        QCOMPARE(boxThread, QCoreApplication::instance()->thread());
    }

    // A question the work asks once the progress dialog is up is never
    // under it: the dialog goes while the box is shown, longer than the
    // delay after which the dialog would show, and comes back after.
    void questionPutsTheProgressDialogAside() {
        QtDialogs dialogs;
        bool progressBefore = false;
        bool progressWithBox = false;
        bool progressAfter = false;
        bool answered = false;
        int boxTicks = 0;
        QTimer user;
        user.setInterval(10);
        QObject::connect(&user, &QTimer::timeout, [&] {
            const bool progress = VisibleProgress() != nullptr;
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box != nullptr) {
                progressWithBox = progressWithBox || progress;
                if (++boxTicks == 80) {
                    answered = true;
                    box->button(QMessageBox::Yes)->click();
                }
                return;
            }
            (answered ? progressAfter : progressBefore) |= progress;
        });
        user.start();
        const bool confirmed = RunLongWork(dialogs, kLabel, [&dialogs] {
            QThread::msleep(700);
            const bool yes = dialogs.Confirm(QStringLiteral("Confiar nesta raiz?"));
            QThread::msleep(700);
            return yes;
        });
        QVERIFY(confirmed);
        QVERIFY(progressBefore);
        QVERIFY(!progressWithBox);
        QVERIFY(progressAfter);
        QVERIFY(!AnyProgressDialogLeft());
    }

    // The dialog says what the work waits for; "Cancelar" leaves it up,
    // saying so, until the work has stopped, which it does at its next
    // wait: nothing is shown for the cancelled work.
    void cancelledDialogStaysUntilTheWorkStops() {
        QtDialogs dialogs;
        const QString waiting = QStringLiteral("Aguardando o servidor de carimbo do tempo http://127.0.0.1/…");
        std::atomic<bool> clicked{false};
        QStringList labels;
        bool goneEarly = false;
        QTimer user;
        user.setInterval(10);
        QObject::connect(&user, &QTimer::timeout, [&] {
            WorkProgressDialog* progress = VisibleProgress();
            if (clicked) {
                goneEarly = goneEarly || progress == nullptr || QApplication::activeModalWidget() != progress;
            }
            if (progress == nullptr) {
                return;
            }
            if (!labels.contains(progress->LabelText())) {
                labels << progress->LabelText();
            }
            if (!clicked && progress->LabelText() == waiting) {
                progress->CancelButton()->click();
                clicked = true;
            }
        });
        user.start();
        QVERIFY_THROWS_EXCEPTION(WorkCancelled, RunLongWork(dialogs, kLabel, [&] {
            for (;;) {
                if (clicked) {
                    // Busy a while longer before the next wait looks.
                    QThread::msleep(300);
                }
                TellStage(waiting);
                QThread::msleep(10);
            }
        }));
        QVERIFY(clicked);
        QCOMPARE(labels, (QStringList{waiting, QStringLiteral("Cancelando…")}));
        QVERIFY(!goneEarly);
        QVERIFY(!AnyProgressDialogLeft());
    }
};

QTEST_MAIN(LongWorkTest)

#include "tst_long_work.moc"
