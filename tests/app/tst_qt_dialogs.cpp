// The real dialogs, offscreen: titles, Portuguese buttons, echo mode, and
// the answers they give back for each way the user closes them.

#include "QtDialogs.h"
#include "Unit2.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QPointer>
#include <QTimer>
#include <QTreeView>

#include <functional>

namespace {

using Act = std::function<void(QWidget*)>;

// Acts on the next modal window as soon as it is up, while the dialog under
// test runs its own event loop. A file dialog may still be loading its folder
// and ignore the first try, so the act is repeated on that same window until
// it closes; one that never does is rejected, so the test fails instead of
// hanging. Lives as long as the test function.
class ModalDriver {
public:
    // Build the driver before the call that opens the dialog, because that call does not return
    // until the window closes. The timer then ticks inside the dialog's own event loop.
    explicit ModalDriver(Act act) : act_(std::move(act)) {
        poll_.setInterval(20);
        QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] { Tick(); });
        poll_.start();
    }

    // Titles of modal windows that came up over the one under test.
    const QStringList& Unexpected() const { return unexpected_; }

private:
    void Tick() {
        QWidget* top = QApplication::activeModalWidget();
        // The first modal window seen becomes the target. While none is up the tick ends here, so
        // waiting for the dialog to appear uses up no tries.
        if (target_.isNull()) {
            target_ = top;
            if (target_.isNull()) {
                return;
            }
        }
        // Another window over the one under test: note it and send it away.
        if (top != nullptr && top != target_) {
            // The early return means that a tick spent on the other window does not count as a try
            // against the target.
            unexpected_ << top->windowTitle();
            qobject_cast<QDialog*>(top)->reject();
            return;
        }
        // Hidden but not yet destroyed: the dialog has its answer. Stopping the timer keeps the
        // driver from acting on it again.
        if (!target_->isVisible()) {
            poll_.stop();
            return;
        }
        // With a tick every 20 ms, the limit is reached after about two seconds: tick 101 on the
        // target rejects it. Ticks that pass while an act is still running count as well, so an
        // act that waits has to finish within that time.
        if (++tries_ > 100) {
            qobject_cast<QDialog*>(target_.data())->reject();
            return;
        }
        // Run outside this tick: an act that opens a nested loop (a question
        // over the dialog) must not hold up the timer, which does not fire
        // again while its slot runs.
        if (!acting_) {
            // With poll_ as the context object, a call still queued when the driver is destroyed
            // is dropped, so the lambda never runs on a dead driver.
            QTimer::singleShot(0, &poll_, [this] {
                // Tested again because things may have changed since the tick: the dialog may be
                // gone, or an earlier act may be running an event loop of its own.
                if (target_.isNull() || acting_) {
                    return;
                }
                // Stays true through any event loop the act runs. Ticks in that time still send
                // other windows away and count tries, but start no second act.
                acting_ = true;
                act_(target_.data());
                acting_ = false;
            });
        }
    }

    Act act_;
    QStringList unexpected_;
    QTimer poll_;
    // Becomes null by itself when the window is destroyed, so a tick after that finds no dangling
    // pointer.
    QPointer<QWidget> target_;
    int tries_ = 0;
    bool acting_ = false;
};

// What the user types in the file name field (selectFile() leaves a focused
// field alone).
void TypeFileName(QFileDialog* picker, const QString& name) {
    // This is the object name Qt gives the field in its own file dialog. A native dialog of the
    // platform has no such child, and the check below would fail.
    auto* field = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(field != nullptr);
    field->setText(name);
}

QStringList ButtonTexts(const QMessageBox* box) {
    QStringList texts;
    for (const QAbstractButton* button : box->buttons()) {
        texts << button->text();
    }
    // The order of the buttons depends on the platform's layout. Sorted, the list can be compared
    // with a fixed one.
    texts.sort();
    return texts;
}

// The match is exact, mnemonic included: "&Sim" finds the button and "Sim" does not. Gives nullptr
// when no button has the text.
QAbstractButton* ButtonWithText(const QMessageBox* box, const QString& text) {
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

}  // namespace

// The acts run while the dialog call blocks, so what they see is kept in locals captured by
// reference and compared once the call has returned. Those locals must be declared before the
// driver that fills them.
class QtDialogsTest : public QObject {
    Q_OBJECT

private:
    QtDialogs dialogs_;

private slots:
    void messageBoxesHaveTheirTitleIconAndOneOkButton_data() {
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("icon");
        QTest::newRow("error") << true << "Erro" << int(QMessageBox::Critical);
        QTest::newRow("information") << false << "Informação" << int(QMessageBox::Information);
    }

    void messageBoxesHaveTheirTitleIconAndOneOkButton() {
        QFETCH(bool, error);
        QFETCH(QString, title);
        QFETCH(int, icon);
        const QString text = QStringLiteral("O repositório \"Nada\" não existe.");
        QString shownTitle, shownText;
        // No icon has this value, so the comparison below cannot pass if the act never ran.
        int shownIcon = -1;
        QStringList buttons;
        ModalDriver driver([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            shownTitle = box->windowTitle();
            shownText = box->text();
            shownIcon = int(box->icon());
            buttons = ButtonTexts(box);
            box->buttons().constFirst()->click();
        });
        if (error) {
            dialogs_.ShowError(text);
        } else {
            dialogs_.ShowInformation(text);
        }
        QCOMPARE(shownTitle, title);
        QCOMPARE(shownText, text);
        QCOMPARE(shownIcon, icon);
        QCOMPARE(buttons, QStringList{QStringLiteral("OK")});
    }

    void confirmationAnswersWithSimOrNao_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("answer");
        QTest::newRow("Sim") << "&Sim" << true;
        QTest::newRow("Não") << "&Não" << false;
    }

    void confirmationAnswersWithSimOrNao() {
        QFETCH(QString, button);
        QFETCH(bool, answer);
        QString shownTitle, shownText;
        QStringList buttons;
        ModalDriver driver([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            shownTitle = box->windowTitle();
            shownText = box->text();
            buttons = ButtonTexts(box);
            // If the text is not found, the first button is clicked so that the box still closes,
            // and the comparisons below report the difference.
            QAbstractButton* chosen = ButtonWithText(box, button);
            (chosen != nullptr ? chosen : box->buttons().constFirst())->click();
        });
        // The box opens and closes while QCOMPARE evaluates its first argument. The captured
        // title, text and buttons are therefore filled in only from the next line on.
        QCOMPARE(dialogs_.Confirm(QStringLiteral("Exibir no formato padrão?")), answer);
        QCOMPARE(shownTitle, QStringLiteral("Confirmação"));
        QCOMPARE(shownText, QStringLiteral("Exibir no formato padrão?"));
        QCOMPARE(buttons, (QStringList{QStringLiteral("&Não"), QStringLiteral("&Sim")}));
    }

    void promptGivesTheTypedTextOrNothing_data() {
        QTest::addColumn<bool>("masked");
        QTest::addColumn<bool>("accept");
        QTest::newRow("masked, OK") << true << true;
        QTest::newRow("masked, Cancelar") << true << false;
        QTest::newRow("plain, OK") << false << true;
    }

    void promptGivesTheTypedTextOrNothing() {
        QFETCH(bool, masked);
        QFETCH(bool, accept);
        // The accented letters show that the text comes back unchanged, not only its ASCII part.
        const QString typed = QStringLiteral("senha com ção");
        QStringList shown;
        QLineEdit::EchoMode echo = QLineEdit::NoEcho;
        ModalDriver driver([&](QWidget* modal) {
            auto* prompt = qobject_cast<QInputDialog*>(modal);
            auto* field = prompt->findChild<QLineEdit*>();
            // textValue() is read before anything is typed, so the empty string expected below
            // checks that the prompt starts empty.
            shown << prompt->windowTitle() << prompt->labelText() << prompt->textValue()
                  << prompt->okButtonText() << prompt->cancelButtonText();
            echo = field->echoMode();
            field->setText(typed);
            // The field holds the typed text in both branches. The "Cancelar" row thus shows that
            // rejecting drops it: the answer is nullopt, not the text.
            if (accept) {
                prompt->accept();
            } else {
                prompt->reject();
            }
        });
        const auto answer =
            dialogs_.Prompt(QStringLiteral("Senha"), QStringLiteral("Digite a senha do arquivo:"), masked);
        QCOMPARE(answer, accept ? std::optional<QString>(typed) : std::nullopt);
        QCOMPARE(shown, (QStringList{QStringLiteral("Senha"), QStringLiteral("Digite a senha do arquivo:"),
                                     QString(), QStringLiteral("OK"), QStringLiteral("Cancelar")}));
        QCOMPARE(echo, masked ? QLineEdit::Password : QLineEdit::Normal);
    }

    void openPickerGivesTheChosenFile() {
        QTemporaryDir folder;
        const QString chosen = folder.filePath(QStringLiteral("contrato.pdf"));
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Starts as the opposite of what is expected, so the comparison proves that the act read
        // the mode from the dialog.
        QFileDialog::AcceptMode mode = QFileDialog::AcceptSave;
        QStringList filters;
        ModalDriver driver([&](QWidget* modal) {
            auto* picker = qobject_cast<QFileDialog*>(modal);
            mode = picker->acceptMode();
            filters = picker->nameFilters();
            // The first filter, EXE, would not match contrato.pdf.
            picker->selectNameFilter(QStringLiteral("PDF (*.pdf)"));
            TypeFileName(picker, chosen);
            // The call is virtual, so QFileDialog's own accept() still runs. It checks the name
            // first and may leave the dialog open, in which case the driver tries again.
            static_cast<QDialog*>(picker)->accept();  // QFileDialog hides it
        });
        const auto answer = dialogs_.OpenFileName(QStringLiteral("EXE (*.exe);;PDF (*.pdf)"), QString());
        QCOMPARE(answer, std::optional<QString>(chosen));
        QCOMPARE(mode, QFileDialog::AcceptOpen);
        // The single filter string is split at ";;" and the parts keep their order.
        QCOMPARE(filters, (QStringList{QStringLiteral("EXE (*.exe)"), QStringLiteral("PDF (*.pdf)")}));
    }

    void openPickerGivesTheFileDoubleClickedInTheList() {
        // The list goes through the dialog's own proxy of its columns: the
        // row clicked must still be the file given.
        QTemporaryDir folder;
        // By name, contrato.pdf falls between the other two, so a row mapped one too high or one
        // too low would give a different file.
        for (const char* name : {"assinante.cer", "contrato.pdf", "raiz.cer"}) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        ModalDriver driver([&](QWidget* modal) {
            auto* view = modal->findChild<QTreeView*>(QStringLiteral("treeView"));
            QVERIFY(view != nullptr);
            const QAbstractItemModel* model = view->model();
            // The folder is listed in the background, so this waits, running events, until the
            // three files are there. The driver keeps ticking meanwhile, and acting_ stops it from
            // starting this act a second time.
            QTRY_COMPARE(model->rowCount(view->rootIndex()), 3);
            QModelIndex row;
            for (int i = 0; i < 3; ++i) {
                // The index comes from the view's own model, which is what visualRect() needs. An
                // index of the file system model behind the proxy would not be valid for this
                // view.
                if (model->index(i, 0, view->rootIndex()).data().toString() == QLatin1String("contrato.pdf")) {
                    row = model->index(i, 0, view->rootIndex());
                }
            }
            QVERIFY(row.isValid());
            const QPoint at = view->visualRect(row).center();
            // The clicks go to the viewport, not the view, because visualRect() answers in
            // viewport coordinates.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        });
        // No file called "nenhum" is created, so the expected answer can only come from the row
        // clicked. Its path leads the picker to the folder.
        const auto answer = dialogs_.OpenFileName(QString(), folder.filePath(QStringLiteral("nenhum")));
        QCOMPARE(answer, std::optional<QString>(folder.filePath(QStringLiteral("contrato.pdf"))));
    }

    void cancelledPickerGivesNothing() {
        ModalDriver driver([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
        QCOMPARE(dialogs_.OpenFileName(QString(), QString()), std::nullopt);
    }

    void savePickerAddsTheDefaultSuffixAndNeverAsksToReplace() {
        QTemporaryDir folder;
        const QString existing = folder.filePath(QStringLiteral("cert.cer"));
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
        ModalDriver driver([&](QWidget* modal) {
            auto* picker = qobject_cast<QFileDialog*>(modal);
            mode = picker->acceptMode();
            // Typed without a suffix: "cert" with the default suffix "cer" becomes cert.cer, the
            // file already there. One name thus tests both the suffix and the missing question.
            TypeFileName(picker, folder.filePath(QStringLiteral("cert")));
            static_cast<QDialog*>(picker)->accept();  // QFileDialog hides it
        });
        // An existing file is chosen without a question: no second modal.
        const auto answer = dialogs_.SaveFileName(QStringLiteral("*.CER (*.cer)"), QStringLiteral("cer"),
                                                  QString());
        // A question about replacing the file would have been a second modal window, which the
        // driver rejects and lists here by its title.
        QCOMPARE(driver.Unexpected(), QStringList());
        QCOMPARE(answer, std::optional<QString>(existing));
        QCOMPARE(mode, QFileDialog::AcceptSave);
    }

    void detailsWindowIsShownModallyAndMaximised() {
        TfrmInfoCert details;
        QWidget* shown = nullptr;
        bool maximised = false;
        ModalDriver driver([&](QWidget* modal) {
            shown = modal;
            // Read while the window is up, before close() ends the modal call.
            maximised = modal->isMaximized();
            modal->close();
        });
        dialogs_.ShowModal(details);
        QCOMPARE(shown, &details);
        QVERIFY(maximised);
        // The window belongs to this test and outlives the call, so it can still be asked whether
        // it was left on screen.
        QVERIFY(!details.isVisible());
    }
};

// Creates the QApplication that widgets need before it runs the cases.
QTEST_MAIN(QtDialogsTest)
#include "tst_qt_dialogs.moc"
