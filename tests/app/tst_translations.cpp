// Qt's own texts in Portuguese once the program has loaded Qt's catalogue,
// whatever the locale (CTest runs this under an English one): the context
// menus of the report and of a text field, the standard buttons, and the
// program's own file dialog.

#include "QtDialogs.h"
#include "Translations.h"
#include "Unit2.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <memory>

namespace {

// The items of a context menu as the user reads them, separators and the
// shortcut after the tab left out.
QStringList ItemTexts(const QMenu& menu) {
    // Texts keep their mnemonic ampersand, so an expected "&Copiar" checks the accelerator letter
    // too.
    QStringList texts;
    for (const QAction* item : menu.actions()) {
        if (!item->isSeparator()) {
            // Section 0 is what precedes the first tab: "&Copiar\tCtrl+C" gives "&Copiar", and a
            // text without a tab comes back whole.
            texts << item->text().section(QLatin1Char('\t'), 0, 0);
        }
    }
    return texts;
}

// Inspects the next modal window as soon as it is up, then closes it; one
// that never comes fails the test after a few seconds instead of hanging.
class NextModal {
public:
    // Create it before the call that opens the window: that call blocks, and the timer then ticks
    // inside the dialog's own event loop.
    explicit NextModal(std::function<void(QWidget*)> inspect) : inspect_(std::move(inspect)) {
        poll_.setInterval(20);
        QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] {
            // The cast gives null both when no modal window is up and when the modal one is not a
            // QDialog; polling goes on in either case.
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (modal == nullptr) {
                return;
            }
            // Stopped before the inspection, because an inspector that waits with QTRY_ macros
            // runs the event loop, and another tick would start a second inspection inside the
            // first.
            poll_.stop();
            inspect_(modal);
            // Reached even when a QVERIFY in the inspector fails, since that returns from the
            // inspector alone. Without the rejection the blocked call would not come back to the
            // test.
            modal->reject();
        });
        poll_.start();
    }

private:
    std::function<void(QWidget*)> inspect_;
    QTimer poll_;
};

}  // namespace

// The catalogue is loaded once, in initTestCase, and stays for the whole process; the other slots
// rely on it. When initTestCase fails, Qt Test runs none of them.
class TranslationsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // English until the program loads the catalogue: the locale alone
        // brings no Portuguese.
        QCOMPARE(QCoreApplication::translate("QWidgetTextControl", "&Undo"), QStringLiteral("&Undo"));
        // Has to follow the English check above, which would fail once the catalogue is in.
        QVERIFY2(InstallQtTranslations(*QCoreApplication::instance()),
                 "qtbase_pt_BR not loaded: is qt6-translations-l10n installed?");
    }

    void reportContextMenuSpeaksPortuguese() {
        TfrmInfoCert details;
        details.memCertInfo->setPlainText(QStringLiteral("INFORMAÇÕES BÁSICAS:"));
        // The caller owns the menu, which is also a child of the text widget. Declared after the
        // form, it is destroyed first and takes itself off its parent, so it is not deleted twice.
        const std::unique_ptr<QMenu> menu(details.memCertInfo->createStandardContextMenu());
        // Undo, cut, paste and delete are listed for editable text alone, so this list also fails
        // if the report becomes read-only. Disabled items still count.
        QCOMPARE(ItemTexts(*menu),
                 (QStringList{QStringLiteral("&Desfazer"), QStringLiteral("&Refazer"), QStringLiteral("Recor&tar"),
                              QStringLiteral("&Copiar"), QStringLiteral("Co&lar"), QStringLiteral("Excluir"),
                              QStringLiteral("Selecionar tudo")}));
    }

    void textFieldContextMenuSpeaksPortuguese() {
        // The field of the password prompt.
        QLineEdit field;
        // Hiding the text disables cut and copy but leaves them in the menu, so all seven items
        // are still expected.
        field.setEchoMode(QLineEdit::Password);
        const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        // Paste is "C&olar" here and "Co&lar" in the report: the two widgets take their texts from
        // separate translation contexts, so the lists must not be merged.
        QCOMPARE(ItemTexts(*menu),
                 (QStringList{QStringLiteral("&Desfazer"), QStringLiteral("&Refazer"), QStringLiteral("Recor&tar"),
                              QStringLiteral("&Copiar"), QStringLiteral("C&olar"), QStringLiteral("Excluir"),
                              QStringLiteral("Selecionar tudo")}));
    }

    void standardButtonsSpeakPortuguese_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("Yes") << int(QMessageBox::Yes) << QStringLiteral("&Sim");
        QTest::newRow("No") << int(QMessageBox::No) << QStringLiteral("&Não");
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << QStringLiteral("Cancelar");
        QTest::newRow("Close") << int(QMessageBox::Close) << QStringLiteral("Fechar");
        QTest::newRow("Save") << int(QMessageBox::Save) << QStringLiteral("Salvar");
        QTest::newRow("Open") << int(QMessageBox::Open) << QStringLiteral("Abrir");
    }

    void standardButtonsSpeakPortuguese() {
        QFETCH(int, button);
        QFETCH(QString, text);
        const auto standard = static_cast<QMessageBox::StandardButton>(button);
        // The box is not shown: its constructor already makes the requested button with its text,
        // so no event loop is needed.
        QMessageBox box(QMessageBox::Question, QString(), QString(), standard);
        QVERIFY(box.button(standard) != nullptr);
        QCOMPARE(box.button(standard)->text(), text);
    }

    void fileDialogSpeaksPortuguese() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QStringList columns;
        QStringList places;
        QStringList types;
        // The inspector fills the three lists by reference while OpenFileName blocks; they are
        // compared after it returns.
        NextModal inspect([&](QWidget* modal) {
            auto* picker = qobject_cast<QFileDialog*>(modal);
            QVERIFY(picker != nullptr);
            // This name, like "sidebar" and "fileTypeCombo" below, belongs to the widgets of Qt's
            // own dialog. A native dialog has none of them, and the check for null would fail.
            const auto* view = picker->findChild<QTreeView*>(QStringLiteral("treeView"));
            QVERIFY(view != nullptr);
            for (int column = 0; column < view->header()->count(); ++column) {
                columns << view->model()->headerData(column, Qt::Horizontal).toString();
            }
            const auto* sidebar = picker->findChild<QListView*>(QStringLiteral("sidebar"));
            QVERIFY(sidebar != nullptr);
            for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
                places << sidebar->model()->index(row, 0).data().toString();
            }
            const auto* fileType = picker->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            QVERIFY(fileType != nullptr);
            for (int row = 0; row < fileType->count(); ++row) {
                types << fileType->itemText(row);
            }
        });
        QtDialogs dialogs;
        QCOMPARE(dialogs.OpenFileName(QString(), folder.filePath(QStringLiteral("contrato.pdf"))), std::nullopt);
        QCOMPARE(columns, (QStringList{QStringLiteral("Nome"), QStringLiteral("Tamanho"), QStringLiteral("Tipo"),
                                       QStringLiteral("Data de modificação")}));
        // Tested for one entry and not for equality, since the other places depend on the system;
        // on failure the message lists what was found.
        QVERIFY2(places.contains(QStringLiteral("Computador")), qPrintable(places.join(QStringLiteral(" | "))));
        QCOMPARE(types, QStringList{QStringLiteral("Todos os arquivos (*)")});
    }

    // What the dialog lists for one entry of a folder, formatted as in
    // Brazil whatever the system's locale, and no column of it cut.
    void fileDialogListsInPortuguese_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("bytes");  // -1: a folder
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("type");
        QTest::newRow("bytes") << QStringLiteral("assinante.cer") << qint64(882) << QStringLiteral("882 bytes")
                               << QStringLiteral("Certificado X.509");
        // The last size before the unit changes: 1023 is below 1024, so it stays in bytes and
        // shows the Brazilian thousands dot.
        QTest::newRow("thousands") << QStringLiteral("raiz.cer") << qint64(1023) << QStringLiteral("1.023 bytes")
                                   << QStringLiteral("Certificado X.509");
        // 2140 / 1024 = 2.0898, rounded to two decimals and written with a comma: 2,09.
        QTest::newRow("KiB") << QStringLiteral("contrato.txt") << qint64(2140) << QStringLiteral("2,09 KiB")
                             << QStringLiteral("Documento de Texto");
        // 1610612736 is 1.5 times 1024 cubed; the trailing zero is kept in "1,50".
        QTest::newRow("GiB") << QStringLiteral("balanço.pdf") << qint64(1610612736)
                             << QStringLiteral("1,50 GiB") << QStringLiteral("Documento PDF");
        QTest::newRow("folder") << QStringLiteral("assinados") << qint64(-1) << QString() << QStringLiteral("Pasta");
    }

    void fileDialogListsInPortuguese() {
        QFETCH(QString, name);
        QFETCH(qint64, bytes);
        QFETCH(QString, size);
        QFETCH(QString, type);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(name);
        // Local time, converted to epoch seconds below and shown in local time by the dialog, so
        // 14:30 is expected in whatever time zone the test runs.
        const QDateTime modified(QDate(2024, 3, 15), QTime(14, 30));
        if (bytes < 0) {
            QVERIFY(QDir(folder.path()).mkdir(name));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(bytes));  // sparse: takes no room
        }
        // The first entry is the access time, the second the modification time. They are set after
        // the file is resized and closed, as a later change would replace the date; the call
        // serves a folder as well as a file.
        const timespec times[2] = {{static_cast<time_t>(modified.toSecsSinceEpoch()), 0},
                                   {static_cast<time_t>(modified.toSecsSinceEpoch()), 0}};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);

        QStringList shown;
        NextModal inspect([&](QWidget* modal) {
            auto* view = modal->findChild<QTreeView*>(QStringLiteral("treeView"));
            QVERIFY(view != nullptr);
            const QAbstractItemModel* model = view->model();
            // The file system model lists the folder in the background, so the row has to be
            // waited for. One row also proves that nothing else is listed.
            QTRY_COMPARE(model->rowCount(view->rootIndex()), 1);
            // A row can appear before its details are known; a filled date in column 3 shows that
            // they have arrived and the four cells can be read.
            QTRY_VERIFY(!model->index(0, 3, view->rootIndex()).data().toString().isEmpty());
            for (int column = 0; column < 4; ++column) {
                shown << model->index(0, column, view->rootIndex()).data().toString();
            }
            // The columns are widened once the folder is listed, a moment
            // after its entries show.
            const QAbstractItemView* cells = view;  // where the size hint is public
            // Gives the numbers of the columns narrower than their contents, among size, type and
            // date (1 to 3); an empty list means that none is cut. The name column is not
            // measured.
            const auto cutColumns = [&] {
                QList<int> columns;
                for (int column = 1; column < 4; ++column) {
                    if (view->header()->sectionSize(column) < cells->sizeHintForColumn(column)) {
                        columns << column;
                    }
                }
                return columns;
            };
            QTRY_COMPARE(cutColumns(), QList<int>());
        });
        QtDialogs dialogs;
        // "nenhum" does not exist in the folder, so the entry under test stays the single one. The
        // result is empty because the inspector rejects the dialog.
        QCOMPARE(dialogs.OpenFileName(QString(), folder.filePath(QStringLiteral("nenhum"))), std::nullopt);
        QCOMPARE(shown, (QStringList{name, size, type, QStringLiteral("15/03/2024 14:30")}));
    }
};

// Widgets need a full QApplication, which this main creates.
QTEST_MAIN(TranslationsTest)
#include "tst_translations.moc"
