// The main window as the user first sees it: components, captions, layout,
// menus, radio groups, popups, closing, and the hidden details window.

#include "FileDialogs.h"
#include "ScriptedDialogs.h"
#include "Unit1.h"
#include "Unit2.h"
#include "StoreCatalogue.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace {

// The caption of a component as the user reads it.
QString CaptionOf(const QObject* object) {
    // QMenu has no "text" property; its caption is the title, so it needs its own branch. Labels,
    // buttons and actions all answer to "text", and an object without that property gives an empty
    // string.
    if (const auto* menu = qobject_cast<const QMenu*>(object)) {
        return menu->title();
    }
    return object->property("text").toString();
}

// The names of a menu's items in order; a submenu by its menu's name.
QStringList ItemNames(const QMenu* menu) {
    QStringList names;
    // A submenu stands in its parent menu as an action, and it is the QMenu behind that action
    // that carries the component name. In "UtilitiesMenu", for instance, the hash entry is listed
    // as "CalcularHashDeUmDoc" through item->menu().
    for (const QAction* item : menu->actions()) {
        names << (item->menu() != nullptr ? item->menu()->objectName() : item->objectName());
    }
    return names;
}

}  // namespace

// Each test function, and each row of a data table, gets its own TForm1 built on its own
// ScriptedDialogs, so a checked item or a closed window in one row cannot affect the next.
// Components are mostly looked up by object name, as the tables hold strings, and compared with
// the form's public members where the two must be the same object.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // Declared before form_, so that it is destroyed after it: the window is built on these
    // dialogs and must not outlive them.
    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<TForm1> form_;

    // Searches all levels below the window and gives null when the name is unknown. The plain
    // QObject pointer lets one helper serve widgets, lists and menus in the catalogue comparisons.
    QObject* Component(const QString& name) {
        return form_->findChild<QObject*>(name);
    }

private slots:
    void init() {
        dialogs_ = std::make_unique<ScriptedDialogs>();
        form_ = std::make_unique<TForm1>(*dialogs_);
    }

    void cleanup() {
        // The window goes first, so that a dialog shown while it is being destroyed would still be
        // counted below. If that check fails, QVERIFY returns before the dialogs are reset; the
        // next init() then replaces them with no window left that uses them.
        form_.reset();
        // Nothing in these tests may show a dialog.
        QVERIFY(dialogs_->AllShown().isEmpty());
        dialogs_.reset();
    }

    void startsWithOutrasPessoasInFrontAndNothingLoaded() {
        QCOMPARE(form_->windowTitle(), QStringLiteral("Form1"));
        // The combo box and the tabs do not agree at the start: a tab is in front although the
        // combo has no current entry (index -1). Code that maps the combo's index to a tab has to
        // cope with that state.
        QCOMPARE(form_->PageControl->currentWidget(), form_->TabSheet2);
        QCOMPARE(form_->PageControl->tabText(form_->PageControl->currentIndex()),
                 QStringLiteral("Outras Pessoas"));
        QCOMPARE(form_->cmbStores->currentIndex(), -1);
        QCOMPARE(form_->cmbStores->currentText(), QString());
        for (const QListWidget* list :
             {form_->lstPessoal, form_->lstOutras, form_->lstIntermediarias, form_->lstRaiz}) {
            QCOMPARE(list->count(), 0);
        }
        QVERIFY(form_->odlgCertificados->Filter.isEmpty());
        QVERIFY(form_->odlgCertificados->FileName.isEmpty());
        QVERIFY(form_->SaveDialog->Filter.isEmpty());
        QVERIFY(form_->SaveDialog->FileName.isEmpty());
        QVERIFY(form_->SaveDialog->DefaultExt.isEmpty());
        // The details window exists from the start, hidden, owned by the window.
        QVERIFY(form_->frmInfoCert != nullptr);
        // As a child of the window it is deleted together with it, so frmInfoCert must not be used
        // once form_ has been reset.
        QCOMPARE(form_->frmInfoCert->parent(), form_.get());
        QVERIFY(!form_->frmInfoCert->isVisible());
    }

    void componentsCarryTheirNamesAndCaptions_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("caption");
        // The component name doubles as the row's tag, so a failure names the component. An empty
        // caption means that the caption is not compared, not that it has to be empty.
        const auto row = [](const char* name, const char* type, const QString& caption) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(type) << caption;
        };
        row("Panel1", "QFrame", {});
        row("Label1", "QLabel", QStringLiteral("Certificate Store:"));
        row("cmbStores", "QComboBox", {});
        row("Panel2", "QFrame", {});
        row("PageControl", "QTabWidget", {});
        row("TabSheet1", "QWidget", {});
        row("TabSheet2", "QWidget", {});
        row("TabSheet3", "QWidget", {});
        row("TabSheet4", "QWidget", {});
        row("lstPessoal", "QListWidget", {});
        row("lstOutras", "QListWidget", {});
        row("lstIntermediarias", "QListWidget", {});
        row("lstRaiz", "QListWidget", {});
        row("Panel3", "QFrame", {});
        row("btnImportar", "QPushButton", QStringLiteral("Importar"));
        row("btnExportar", "QPushButton", QStringLiteral("Exportar"));
        row("btnRemover", "QPushButton", QStringLiteral("Remover"));
        row("btnFechar", "QPushButton", QStringLiteral("&Fechar"));
        row("MainMenu", "QMenuBar", {});
        row("fdfdf1", "QMenu", QStringLiteral("&Arquivo"));
        row("mniSair", "QAction", QStringLiteral("Sair"));
        row("UtilitiesMenu", "QMenu", QStringLiteral("&Úteis"));
        row("ExportarRepositrioDeCertificados", "QAction",
            QStringLiteral("Exportar &repositório de certificados"));
        // Captions are compared as stored, with the "&" that marks the access key, so moving a key
        // to another letter fails the row too.
        row("VerificarsAssinaturaDeDocumento", "QAction",
            QStringLiteral("&Verificar assinatura de documento"));
        row("VerificarsAssinaturaDeCodigo", "QAction", QStringLiteral("Verificar assinatura de códig&o"));
        row("CalcularHashDeUmDoc", "QMenu", QStringLiteral("Calcular &hash de um documento"));
        row("Calcular", "QAction", QStringLiteral("Calcular"));
        row("SHA1", "QAction", QStringLiteral("SHA-1"));
        row("SHA256", "QAction", QStringLiteral("SHA-256"));
        row("SHA384", "QAction", QStringLiteral("SHA-384"));
        row("SHA512", "QAction", QStringLiteral("SHA-512"));
        row("MD5", "QAction", QStringLiteral("MD5"));
        row("MD4", "QAction", QStringLiteral("MD4"));
        row("MD2", "QAction", QStringLiteral("MD2"));
        row("CriptografiaAlgoritmo", "QMenu", QStringLiteral("Criptografia - algoritmo"));
        row("RC2", "QAction", QStringLiteral("RC2"));
        row("RC4", "QAction", QStringLiteral("RC4"));
        row("DES", "QAction", QStringLiteral("DES"));
        row("TripleDES", "QAction", QStringLiteral("3DES"));
        row("AES", "QAction", QStringLiteral("AES"));
        row("CriptografiaTamanhoDaChave", "QMenu", QStringLiteral("Criptografia - tamanho da chave"));
        row("Maximo", "QAction", QStringLiteral("Máximo"));
        row("Tam40", "QAction", QStringLiteral("40-bit"));
        row("Tam56", "QAction", QStringLiteral("56-bit"));
        row("Tam128", "QAction", QStringLiteral("128-bit"));
        row("Tam192", "QAction", QStringLiteral("192-bit"));
        row("Tam256", "QAction", QStringLiteral("256-bit"));
        row("TimestampMenu", "QMenu", QStringLiteral("Carimbo do tempo"));
        row("NoTimestamp", "QAction", QStringLiteral("Sem carimbo do tempo"));
        row("WithTimestamp", "QAction", QStringLiteral("Com carimbo do tempo"));
        row("EditTimestampServers", "QAction", QStringLiteral("Servidores de carimbo do tempo…"));
        row("AbrirEnvelope", "QAction", QStringLiteral("Abrir envelo&pe"));
        row("CriptografarArquivo", "QAction", QStringLiteral("&Criptografar arquivo"));
        row("DescriptografarArquivo", "QAction", QStringLiteral("&Descriptografar arquivo"));
        row("popAssinatura", "QMenu", {});
        row("AssinarDocumento", "QAction", QStringLiteral("&Assinar documento"));
        row("CoAssinarDocumento", "QAction", QStringLiteral("&Co-assinar documento"));
        row("AssinarCodigo", "QAction", QStringLiteral("A&ssinar código"));
        row("PopEnvelope", "QMenu", {});
        row("CriarEnvelope", "QAction", QStringLiteral("Criar &envelope"));
        // The file dialogs are not widgets, but they are found here as named children of the
        // window. Their class name comes from the meta-object, so each class needs its own
        // Q_OBJECT; without it the name of the base class would be reported.
        row("odlgCertificados", "OpenFileDialog", {});
        row("SaveDialog", "SaveFileDialog", {});
    }

    void componentsCarryTheirNamesAndCaptions() {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, caption);
        // findChildren rather than findChild: the size check catches two components that share a
        // name, where findChild would return just one of them.
        const QList<QObject*> found = form_->findChildren<QObject*>(name);
        QCOMPARE(found.size(), 1);
        // An exact match on the class name: a widget replaced by a subclass with its own Q_OBJECT
        // fails, even though a cast to the old type would still work.
        QCOMPARE(QString::fromLatin1(found.first()->metaObject()->className()), type);
        if (!caption.isEmpty()) {
            QCOMPARE(CaptionOf(found.first()), caption);
        }
    }

    void menusHoldTheirItemsInOrder_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("items");
        // The lists include separators under their own names, and submenus under the name of their
        // menu, as ItemNames returns them. Adding, removing or moving an entry therefore means
        // changing its row here.
        QTest::newRow("Arquivo") << "fdfdf1" << QStringList{"mniSair"};
        QTest::newRow("Úteis") << "UtilitiesMenu"
                               << QStringList{"ExportarRepositrioDeCertificados", "N1",
                                              "VerificarsAssinaturaDeDocumento",
                                              "VerificarsAssinaturaDeCodigo", "N2", "CalcularHashDeUmDoc",
                                              "CriptografiaAlgoritmo", "CriptografiaTamanhoDaChave",
                                              "TimestampMenu", "AbrirEnvelope", "CriptografarArquivo",
                                              "DescriptografarArquivo"};
        QTest::newRow("hash") << "CalcularHashDeUmDoc"
                              << QStringList{"Calcular", "N3", "SHA1", "SHA256", "SHA384",
                                             "SHA512", "MD5", "MD4", "MD2"};
        QTest::newRow("cifra") << "CriptografiaAlgoritmo"
                               << QStringList{"RC2", "RC4", "DES", "TripleDES", "AES"};
        QTest::newRow("chave") << "CriptografiaTamanhoDaChave"
                               << QStringList{"Maximo", "Tam40", "Tam56", "Tam128", "Tam192", "Tam256"};
        QTest::newRow("carimbo") << "TimestampMenu"
                                 << QStringList{"NoTimestamp", "WithTimestamp", "N4", "EditTimestampServers"};
        QTest::newRow("popAssinatura")
            << "popAssinatura" << QStringList{"AssinarDocumento", "CoAssinarDocumento", "AssinarCodigo"};
        QTest::newRow("PopEnvelope") << "PopEnvelope" << QStringList{"CriarEnvelope"};
    }

    void menusHoldTheirItemsInOrder() {
        QFETCH(QString, menu);
        QFETCH(QStringList, items);
        const auto* found = form_->findChild<QMenu*>(menu);
        QVERIFY(found != nullptr);
        QCOMPARE(ItemNames(found), items);
        // The names N1 to N4 are reserved for separators, and this is checked in both directions:
        // an item with such a name must be a separator, and a separator must have such a name. The
        // loop also requires that the items are enabled in a window where no store has been chosen
        // yet.
        const QStringList separators{"N1", "N2", "N3", "N4"};
        for (const QAction* item : found->actions()) {
            QCOMPARE(item->isSeparator(), separators.contains(item->objectName()));
            QVERIFY(item->isEnabled());
        }
    }

    void mainMenuHasArquivoAndUteis() {
        // menuBar() creates an empty bar when the window has none, so testing it for null would
        // prove nothing. Comparing it with MainMenu shows that the bar with the menus is the one
        // installed.
        QCOMPARE(form_->menuBar(), form_->MainMenu);
        QStringList titles;
        for (const QAction* item : form_->MainMenu->actions()) {
            // Checked before the next line goes through the pointer; a plain action placed
            // directly in the bar would have no menu.
            QVERIFY(item->menu() != nullptr);
            titles << item->menu()->objectName();
        }
        QCOMPARE(titles, (QStringList{"fdfdf1", "UtilitiesMenu"}));
    }

    void windowIsFixedAndCentred() {
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        // The fixed measure is the client area below the menu bar. The bar's height depends on
        // style and font, so the window's height is derived from it: with a bar 22 pixels high,
        // the window would be 261 + 22 = 283.
        QCOMPARE(form_->centralWidget()->size(), QSize(598, 261));
        // Equal minimum and maximum sizes are what keep the user from resizing the window; the
        // missing maximise button alone would leave its borders free to be dragged.
        QCOMPARE(form_->minimumSize(), form_->maximumSize());
        QCOMPARE(form_->height(), 261 + form_->MainMenu->height());
        const Qt::WindowFlags flags = form_->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        // Centred; the platform's frame, unknown until the window is shown,
        // may shift it by its border.
        const QPoint offset = form_->geometry().center() - form_->screen()->availableGeometry().center();
        // Three pixels either way are allowed for that shift, and the message gives the measured
        // offset, as a bare failure would not tell which direction is wrong.
        QVERIFY2(qAbs(offset.x()) <= 3 && qAbs(offset.y()) <= 3,
                 qPrintable(QStringLiteral("%1 px right, %2 px down of the centre").arg(offset.x()).arg(offset.y())));
        // A font of the layout's metrics: 11 pixels high.
        QCOMPARE(form_->lstPessoal->font().pixelSize(), 11);
    }

    void componentsSitWhereTheyWereLaidOut_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QRect>("geometry");
        // Rectangles are relative to the named parent, not to the window. The two panels fill the
        // client area from top to bottom: 45 + 216 = 261.
        QTest::newRow("Panel1") << "Panel1" << "ClientArea" << QRect(0, 0, 598, 45);
        QTest::newRow("Panel2") << "Panel2" << "ClientArea" << QRect(0, 45, 598, 216);
        // Panel2 keeps one pixel free on each side, hence 598 - 2 = 596 across. Downwards it is 1
        // + 182 = 183 for the pages, then 183 + 32 = 215 for Panel3, which leaves the last of the
        // 216 pixels free.
        QTest::newRow("PageControl") << "PageControl" << "Panel2" << QRect(1, 1, 596, 182);
        QTest::newRow("Panel3") << "Panel3" << "Panel2" << QRect(1, 183, 596, 32);
        // The three buttons on the left are 75 wide with one pixel between them: 5 + 75 = 80, so
        // the next starts at 81, and the one after it at 157.
        QTest::newRow("btnImportar") << "btnImportar" << "Panel3" << QRect(5, 3, 75, 25);
        QTest::newRow("btnExportar") << "btnExportar" << "Panel3" << QRect(81, 3, 75, 25);
        QTest::newRow("btnRemover") << "btnRemover" << "Panel3" << QRect(157, 3, 75, 25);
        // Set apart at the right end: 517 + 75 = 592, four pixels short of the panel's 596.
        QTest::newRow("btnFechar") << "btnFechar" << "Panel3" << QRect(517, 3, 75, 25);
        QTest::newRow("cmbStores") << "cmbStores" << "Panel1" << QRect(3, 19, 294, 21);
    }

    void componentsSitWhereTheyWereLaidOut() {
        QFETCH(QString, name);
        QFETCH(QString, parentName);
        QFETCH(QRect, geometry);
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        const auto* widget = form_->findChild<QWidget*>(name);
        QVERIFY(widget != nullptr);
        // The geometry below means something only together with this parent: the same numbers
        // inside another panel would put the widget elsewhere on the screen.
        QCOMPARE(widget->parentWidget()->objectName(), parentName);
        QCOMPARE(widget->geometry(), geometry);
        QVERIFY(widget->isVisible());
    }

    void allFourTabCaptionsFitSideBySide() {
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        const QTabBar* tabs = form_->PageControl->tabBar();
        QCOMPARE(tabs->count(), 4);
        // right() is the tab's last pixel, left + width - 1, so it has to be strictly less than
        // the width. Tabs that need more room than this would make the bar scroll and hide part of
        // the captions.
        QVERIFY2(tabs->tabRect(3).right() < form_->PageControl->width(),
                 qPrintable(QStringLiteral("last tab ends at %1").arg(tabs->tabRect(3).right())));
        for (int tab = 0; tab < tabs->count(); ++tab) {
            const QString caption = tabs->tabText(tab);
            // The tab must be wider than its text alone, or the caption would be cut short. The
            // longest captions are those of the two authority stores, so a larger font shows up
            // here first.
            QVERIFY(tabs->tabRect(tab).width() > tabs->fontMetrics().horizontalAdvance(caption));
        }
    }

    void labelAndComboStartWhereLaidOut() {
        // Read without showing the window, so the position must already be set when the
        // constructor returns and cannot depend on a later layout pass.
        QCOMPARE(form_->Label1->pos(), QPoint(5, 4));
        QCOMPARE(form_->Label1->parentWidget(), form_->Panel1);
        QVERIFY(!form_->cmbStores->isEditable());
    }

    void eachListFillsItsTab_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("tab");
        QTest::newRow("Pessoal") << "lstPessoal" << "TabSheet1";
        QTest::newRow("Outras") << "lstOutras" << "TabSheet2";
        QTest::newRow("Intermediarias") << "lstIntermediarias" << "TabSheet3";
        QTest::newRow("Raiz") << "lstRaiz" << "TabSheet4";
    }

    void eachListFillsItsTab() {
        QFETCH(QString, list);
        QFETCH(QString, tab);
        auto* tabSheet = form_->findChild<QWidget*>(tab);
        auto* listBox = form_->findChild<QListWidget*>(list);
        QVERIFY(tabSheet != nullptr && listBox != nullptr);
        QCOMPARE(listBox->parentWidget(), tabSheet);
        form_->show();
        // The tab has to be in front, since a page that is hidden need not have been given its
        // final size yet.
        form_->PageControl->setCurrentWidget(tabSheet);
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        // The list's geometry is relative to the tab sheet, whose rect() starts at (0, 0), so
        // equality means that there is no margin on any side.
        QCOMPARE(listBox->geometry(), tabSheet->rect());
    }

    void radioGroupsAreExclusiveWithTheirDefaults_data() {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("checkedAtStart");
        // The items are in menu order, which is also the order in which they joined the group; the
        // separator and "Calcular" from the hash menu are not members.
        QTest::newRow("hash") << "grpHash"
                              << QStringList{"SHA1", "SHA256", "SHA384", "SHA512", "MD5", "MD4", "MD2"}
                              << "SHA1";
        QTest::newRow("cifra") << "grpCipher" << QStringList{"RC2", "RC4", "DES", "TripleDES", "AES"}
                               << "RC2";
        QTest::newRow("chave") << "grpKeyLength"
                               << QStringList{"Maximo", "Tam40", "Tam56", "Tam128", "Tam192", "Tam256"}
                               << "Maximo";
    }

    void radioGroupsAreExclusiveWithTheirDefaults() {
        QFETCH(QString, group);
        QFETCH(QStringList, items);
        QFETCH(QString, checkedAtStart);
        const auto* radioGroup = form_->findChild<QActionGroup*>(group);
        QVERIFY(radioGroup != nullptr);
        QVERIFY(radioGroup->isExclusive());
        QStringList members;
        for (const QAction* item : radioGroup->actions()) {
            members << item->objectName();
            QVERIFY(item->isCheckable());
        }
        QCOMPARE(members, items);

        QCOMPARE(radioGroup->checkedAction()->objectName(), checkedAtStart);
        // A click on any item moves the one check mark there, also back to
        // the default.
        QStringList order = items;
        // For the hash group this makes eight triggers: the seven items in order, then SHA1 again.
        // The first one hits the item already checked, which must stay checked rather than toggle
        // off.
        order << checkedAtStart;
        for (const QString& name : std::as_const(order)) {
            auto* item = form_->findChild<QAction*>(name);
            item->trigger();
            // The whole group is compared after each trigger, so a second mark left behind is
            // caught as well as a missing one.
            for (const QAction* other : radioGroup->actions()) {
                QCOMPARE(other->isChecked(), other == item);
            }
        }
    }

    void popupOpensOnlyOnItsList_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("popup");
        QTest::newRow("Pessoal") << "lstPessoal" << "popAssinatura";
        QTest::newRow("Outras") << "lstOutras" << "PopEnvelope";
        // An empty popup name means that the list must not open one.
        QTest::newRow("Intermediarias") << "lstIntermediarias" << QString();
        QTest::newRow("Raiz") << "lstRaiz" << QString();
    }

    void popupOpensOnlyOnItsList() {
        QFETCH(QString, list);
        QFETCH(QString, popup);
        auto* listBox = form_->findChild<QListWidget*>(list);
        form_->show();
        form_->PageControl->setCurrentWidget(listBox->parentWidget());
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        // The policy must be custom exactly for the lists with a popup; the event sent below then
        // shows that the request is really connected to a menu.
        QCOMPARE(listBox->contextMenuPolicy() == Qt::CustomContextMenu, !popup.isEmpty());

        QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(10, 10),
                                  listBox->viewport()->mapToGlobal(QPoint(10, 10)));
        // sendEvent delivers the event at once, so an opened popup can be asked for on the next
        // line. The window has to open it without waiting for it: a menu run with exec() would
        // hold this call until somebody closed it.
        QApplication::sendEvent(listBox->viewport(), &request);
        QWidget* opened = QApplication::activePopupWidget();
        if (popup.isEmpty()) {
            QCOMPARE(opened, nullptr);
            return;
        }
        QVERIFY(opened != nullptr);
        QCOMPARE(opened->objectName(), popup);
        // Where it was asked for.
        QCOMPARE(opened->pos(), listBox->viewport()->mapToGlobal(QPoint(10, 10)));
        // Closed here so that it does not stay the application's active popup when the next row
        // looks for one.
        opened->close();
    }

    void closingCommandsCloseTheWindow_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("btnFechar") << "btnFechar";
        QTest::newRow("mniSair") << "mniSair";
    }

    void closingCommandsCloseTheWindow() {
        QFETCH(QString, command);
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        // The name is tried as a button first and otherwise as a menu action, so both kinds of
        // command share one test. The button gets a real mouse click, the action a trigger.
        if (auto* button = form_->findChild<QPushButton*>(command)) {
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            auto* item = form_->findChild<QAction*>(command);
            // A disabled action ignores trigger(), so without this check such an item would show
            // up merely as a window that failed to close.
            QVERIFY(item != nullptr && item->isEnabled());
            item->trigger();
        }
        // Closing may hide the window but not delete it: form_ still owns it, reads it here, and
        // deletes it in cleanup().
        QVERIFY(!form_->isVisible());
    }

    void detailsWindowIsOneEditableWrappingText() {
        TfrmInfoCert* details = form_->frmInfoCert;
        QCOMPARE(details->windowTitle(), QStringLiteral("Informações do certificado"));
        QCOMPARE(details->objectName(), QStringLiteral("frmInfoCert"));
        // The size and place the window returns to when it is restored from its maximised state,
        // which is why geometry() is not the value to compare.
        QCOMPARE(details->normalGeometry(), QRect(152, 120, 544, 375));
        QPlainTextEdit* memo = details->memCertInfo;
        QCOMPARE(memo->objectName(), QStringLiteral("memCertInfo"));
        // Direct children alone are counted, since the memo has child widgets of its own, such as
        // its viewport and scroll bars.
        QCOMPARE(details->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
        QVERIFY(!memo->isReadOnly());
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

        details->show();
        QVERIFY(QTest::qWaitForWindowExposed(details));
        QVERIFY(details->isMaximized());
        QCOMPARE(memo->geometry(), details->rect());
        // Restored by the user, it still opens maximised the next time.
        details->showNormal();
        details->hide();
        details->show();
        // hide() keeps the window state, so after showNormal() a plain show() would bring the
        // window back at its normal size. The window therefore has to set the maximised state
        // again when it is shown.
        QVERIFY(details->isMaximized());
        details->hide();
    }

    void catalogueTiesComboTabListAndStore_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("popup");
        // The index is the catalogue row, the combo entry and the tab position all at once, so
        // reordering one of the three means reordering the others.
        QTest::newRow("0") << 0 << "Pessoal" << "My" << "TabSheet1" << "lstPessoal" << "popAssinatura";
        QTest::newRow("1") << 1 << "Outras Pessoas" << "AddressBook" << "TabSheet2" << "lstOutras"
                           << "PopEnvelope";
        QTest::newRow("2") << 2 << "Autoridades de Certificação Intermediárias" << "CA" << "TabSheet3"
                           << "lstIntermediarias" << QString();
        QTest::newRow("3") << 3 << "Autoridades de Certificação Raiz Confiáveis" << "Root"
                           << "TabSheet4" << "lstRaiz" << QString();
    }

    void catalogueTiesComboTabListAndStore() {
        QFETCH(int, index);
        QFETCH(QString, caption);
        QFETCH(QString, store);
        QFETCH(QString, tab);
        QFETCH(QString, list);
        QFETCH(QString, popup);
        const StoreCatalogueEntry* entry = CatalogueEntryAt(index);
        QVERIFY(entry != nullptr);
        QCOMPARE(entry->caption.toString(), caption);
        QCOMPARE(entry->storeName.toString(), store);
        // The catalogue holds pointers to members of TForm1 rather than widgets, so one table
        // serves whichever window it is applied to; here they are resolved on form_.
        QCOMPARE((*form_).*(entry->tab), Component(tab));
        QCOMPARE((*form_).*(entry->list), Component(list));
        // A store without a popup has a null member pointer, which must not be applied to the
        // form, so it is tested first.
        QCOMPARE(entry->popup == nullptr ? nullptr : (*form_).*(entry->popup),
                 popup.isEmpty() ? nullptr : Component(popup));
        QCOMPARE(form_->cmbStores->itemText(index), caption);
        QCOMPARE(form_->PageControl->tabText(index), caption);
        QCOMPARE(form_->PageControl->widget(index), Component(tab));
        // The way back from a list to its row. Addresses are compared, so the lookup has to return
        // the catalogue's own entry and not a copy with equal contents.
        QCOMPARE(CatalogueEntryOfList(*form_, Component(list)), entry);
    }

    void catalogueHasNoRowOutsideItsFour() {
        QCOMPARE(form_->cmbStores->count(), 4);
        QCOMPARE(form_->PageControl->count(), 4);
        // Index -1 is what the combo box reports while nothing is chosen, so it is an ordinary
        // input here; 4 is the first index past the last row.
        QCOMPARE(CatalogueEntryAt(-1), nullptr);
        QCOMPARE(CatalogueEntryAt(4), nullptr);
        // A widget that is not one of the four lists, and a null pointer, must both give no entry,
        // so callers have to test the result before using it.
        QCOMPARE(CatalogueEntryOfList(*form_, form_->cmbStores), nullptr);
        QCOMPARE(CatalogueEntryOfList(*form_, nullptr), nullptr);
    }
};

QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
