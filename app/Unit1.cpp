/*
 * Builds the main window in code and wires its controls to the handlers of TForm1. The constructor
 * creates the panels, the menus and the popup menus, then the file dialogs and the certificate
 * window, and connects signals last, when the widgets they refer to exist. The store catalogue
 * ties combo position, tab, list box and popup together through pointers to members, so the
 * members it names must be assigned before a loop over it dereferences them. Handlers receive the
 * shared Dialogs through ConnectCommand or RunCommand, and take their input from the state of the
 * widgets.
 */
#include "Unit1.h"

#include "Dialogs.h"
#include "EmptyAreaDoubleClick.h"
#include "ErrorHandler.h"
#include "FileDialogs.h"
#include "FormFont.h"
#include "StoreCatalogue.h"
#include "Unit2.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The client area the components were laid out in.
constexpr int kClientWidth = 598;
// Height without the menu bar, split by CreatePanels into 45 pixels for Panel1 and 216 for Panel2.
// The fixed coordinates there depend on these two sizes, so a change here has to be carried
// through them.
constexpr int kClientHeight = 261;

// Tabs with less padding than the desktop style's, so the four captions fit
// side by side in the page control's width.
class CompactTabsStyle : public QProxyStyle {
public:
    // Only the horizontal padding of a tab is replaced; other metrics come from the proxied style,
    // so the tabs still follow the desktop's look.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_TabBarTabHSpace) {
            return 10;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Returns the pointer it was given, with its own type, so that creating, naming and assigning a
// widget fit in one expression. It works for whatever has setObjectName, including actions, menus
// and action groups.
template <class Widget>
Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QFrame* NewPanel(QWidget* parent, const char* name, const QRect& geometry) {
    auto* panel = Named(new QFrame(parent), name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    panel->setGeometry(geometry);
    return panel;
}

QPushButton* NewButton(QWidget* parent, const char* name, const QString& caption, int x) {
    auto* button = Named(new QPushButton(caption, parent), name);
    // Buttons are 75 wide, so the x values 5, 81 and 157 used by CreatePanels leave a gap of one
    // pixel between neighbours.
    button->setGeometry(x, 3, 75, 25);
    return button;
}

QAction* NewAction(QMenu* menu, const char* name, const QString& caption) {
    return Named(menu->addAction(caption), name);
}

QAction* NewSeparator(QMenu* menu, const char* name) {
    return Named(menu->addSeparator(), name);
}

// The item becomes checkable and joins its group before the menus tick a default, so ticking one
// item unticks the one ticked before it in that group.
QAction* NewRadioItem(QMenu* menu, QActionGroup* group, const char* name, const QString& caption) {
    QAction* item = NewAction(menu, name, caption);
    item->setCheckable(true);
    group->addAction(item);
    return item;
}

QActionGroup* NewRadioGroup(QObject* parent, const char* name) {
    auto* group = Named(new QActionGroup(parent), name);
    // Under this policy the user can move the tick to another item but cannot clear it by choosing
    // the ticked one again. Nothing is ticked at first, which is why CreateMenus sets a default in
    // each group.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    return group;
}

QListWidget* NewStoreList(QWidget* tab, const char* name) {
    auto* list = Named(new QListWidget(tab), name);
    // At most one row is selected, so a command that works from the selection deals with one entry
    // or none.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list);
    return list;
}

}  // namespace

TForm1::TForm1(Dialogs& dialogs, QWidget* parent) : QMainWindow(parent), dialogs_(dialogs) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    // A fixed single border with the system menu and minimise only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    // The order matters: CreatePopupMenus attaches menus to the lists made by CreatePanels, and
    // ConnectHandlers needs the widgets and actions of all three.
    CreatePanels();
    CreateMenus();
    CreatePopupMenus();

    odlgCertificados = Named(new OpenFileDialog(dialogs_, this), "odlgCertificados");
    SaveDialog = Named(new SaveFileDialog(dialogs_, this), "SaveDialog");
    frmInfoCert = new TfrmInfoCert(this);

    ConnectHandlers();

    // The menu bar lies outside the client area, so its height is added: a hint of 22 gives a
    // window of 598 by 283. This has to follow CreateMenus, which sets MainMenu, and precede
    // CenterOnScreen, which reads the resulting size.
    setFixedSize(kClientWidth, kClientHeight + MainMenu->sizeHint().height());
    CenterOnScreen();
}

TForm1::~TForm1() = default;

void TForm1::CreatePanels() {
    auto* client = Named(new QWidget(this), "ClientArea");
    client->setFixedSize(kClientWidth, kClientHeight);
    // Children of the client area inherit this font unless they set their own, as the tab bar does
    // below. The menu bar is not among them and keeps the application's font.
    client->setFont(FormFont());
    setCentralWidget(client);

    Panel1 = NewPanel(client, "Panel1", QRect(0, 0, kClientWidth, 45));
    Label1 = Named(new QLabel(QStringLiteral("Certificate Store:"), Panel1), "Label1");
    Label1->move(5, 4);
    Label1->adjustSize();
    cmbStores = Named(new QComboBox(Panel1), "cmbStores");
    cmbStores->setEditable(false);
    cmbStores->setGeometry(3, 19, 294, 21);

    // Panel2 is 216 high. Inside it the page control covers y 1 to 182 and Panel3 y 183 to 214,
    // leaving one pixel on each side for the raised border.
    Panel2 = NewPanel(client, "Panel2", QRect(0, 45, kClientWidth, kClientHeight - 45));
    PageControl = Named(new QTabWidget(Panel2), "PageControl");
    PageControl->setGeometry(1, 1, 596, 182);
    QFont tabFont = FormFont();
    tabFont.setPixelSize(10);
    PageControl->tabBar()->setFont(tabFont);
    auto* tabsStyle = new CompactTabsStyle;
    // setStyle does not take ownership of a style, so the page control is made its parent and
    // deletes it. Set on the tab bar alone, it leaves the pages with the normal style.
    tabsStyle->setParent(PageControl);
    PageControl->tabBar()->setStyle(tabsStyle);
    // The sheets start without a parent; addTab in the loop below hands them to the page control.
    // They must exist before that loop, which reaches them through entry.tab.
    TabSheet1 = Named(new QWidget, "TabSheet1");
    TabSheet2 = Named(new QWidget, "TabSheet2");
    TabSheet3 = Named(new QWidget, "TabSheet3");
    TabSheet4 = Named(new QWidget, "TabSheet4");
    lstPessoal = NewStoreList(TabSheet1, "lstPessoal");
    lstOutras = NewStoreList(TabSheet2, "lstOutras");
    lstIntermediarias = NewStoreList(TabSheet3, "lstIntermediarias");
    lstRaiz = NewStoreList(TabSheet4, "lstRaiz");

    // Combo items and tabs come from the catalogue, so the same position
    // always means the same store.
    for (const StoreCatalogueEntry& entry : StoreCatalogue()) {
        cmbStores->addItem(entry.caption.toString());
        PageControl->addTab(this->*entry.tab, entry.caption.toString());
    }
    // Adding the first item to an empty combo box selects it, so the selection is cleared after
    // the loop. The window therefore opens with no store chosen in the combo, although the page of
    // TabSheet2 is in front.
    cmbStores->setCurrentIndex(-1);
    PageControl->setCurrentWidget(TabSheet2);

    Panel3 = NewPanel(Panel2, "Panel3", QRect(1, 183, 596, 32));
    btnImportar = NewButton(Panel3, "btnImportar", QStringLiteral("Importar"), 5);
    btnExportar = NewButton(Panel3, "btnExportar", QStringLiteral("Exportar"), 81);
    btnRemover = NewButton(Panel3, "btnRemover", QStringLiteral("Remover"), 157);
    btnFechar = NewButton(Panel3, "btnFechar", QStringLiteral("&Fechar"), 517);
}

void TForm1::CreateMenus() {
    // menuBar creates the bar on its first call and returns the same one afterwards, owned by the
    // window.
    MainMenu = Named(menuBar(), "MainMenu");

    fdfdf1 = Named(MainMenu->addMenu(QStringLiteral("&Arquivo")), "fdfdf1");
    mniSair = NewAction(fdfdf1, "mniSair", QStringLiteral("Sair"));

    // The mnemonics in this menu are all different (R, V, O, H, P, C and D). A new caption needs a
    // free letter, or the key would only step between the items that share it.
    UtilitiesMenu = Named(MainMenu->addMenu(QStringLiteral("&Úteis")), "UtilitiesMenu");
    ExportarRepositrioDeCertificados = NewAction(UtilitiesMenu, "ExportarRepositrioDeCertificados",
                                                 QStringLiteral("Exportar &repositório de certificados"));
    N1 = NewSeparator(UtilitiesMenu, "N1");
    VerificarsAssinaturaDeDocumento = NewAction(UtilitiesMenu, "VerificarsAssinaturaDeDocumento",
                                                QStringLiteral("&Verificar assinatura de documento"));
    VerificarsAssinaturaDeCodigo = NewAction(UtilitiesMenu, "VerificarsAssinaturaDeCodigo",
                                             QStringLiteral("Verificar assinatura de códig&o"));
    N2 = NewSeparator(UtilitiesMenu, "N2");

    CalcularHashDeUmDoc = Named(UtilitiesMenu->addMenu(QStringLiteral("Calcular &hash de um documento")),
                                "CalcularHashDeUmDoc");
    Calcular = NewAction(CalcularHashDeUmDoc, "Calcular", QStringLiteral("Calcular"));
    N3 = NewSeparator(CalcularHashDeUmDoc, "N3");
    grpHash = NewRadioGroup(this, "grpHash");
    SHA1 = NewRadioItem(CalcularHashDeUmDoc, grpHash, "SHA1", QStringLiteral("SHA-1"));
    SHA256 = NewRadioItem(CalcularHashDeUmDoc, grpHash, "SHA256", QStringLiteral("SHA-256"));
    SHA384 = NewRadioItem(CalcularHashDeUmDoc, grpHash, "SHA384", QStringLiteral("SHA-384"));
    SHA512 = NewRadioItem(CalcularHashDeUmDoc, grpHash, "SHA512", QStringLiteral("SHA-512"));
    MD5 = NewRadioItem(CalcularHashDeUmDoc, grpHash, "MD5", QStringLiteral("MD5"));
    MD4 = NewRadioItem(CalcularHashDeUmDoc, grpHash, "MD4", QStringLiteral("MD4"));
    MD2 = NewRadioItem(CalcularHashDeUmDoc, grpHash, "MD2", QStringLiteral("MD2"));
    // ConnectHandlers attaches nothing to the hash, cipher and key length groups, so a choice
    // there just moves the tick, and the ticked item is the only record of it made here.
    SHA1->setChecked(true);

    CriptografiaAlgoritmo = Named(UtilitiesMenu->addMenu(QStringLiteral("Criptografia - algoritmo")),
                                  "CriptografiaAlgoritmo");
    grpCipher = NewRadioGroup(this, "grpCipher");
    RC2 = NewRadioItem(CriptografiaAlgoritmo, grpCipher, "RC2", QStringLiteral("RC2"));
    RC4 = NewRadioItem(CriptografiaAlgoritmo, grpCipher, "RC4", QStringLiteral("RC4"));
    DES = NewRadioItem(CriptografiaAlgoritmo, grpCipher, "DES", QStringLiteral("DES"));
    TripleDES = NewRadioItem(CriptografiaAlgoritmo, grpCipher, "TripleDES", QStringLiteral("3DES"));
    AES = NewRadioItem(CriptografiaAlgoritmo, grpCipher, "AES", QStringLiteral("AES"));
    RC2->setChecked(true);

    CriptografiaTamanhoDaChave = Named(
        UtilitiesMenu->addMenu(QStringLiteral("Criptografia - tamanho da chave")), "CriptografiaTamanhoDaChave");
    grpKeyLength = NewRadioGroup(this, "grpKeyLength");
    Maximo = NewRadioItem(CriptografiaTamanhoDaChave, grpKeyLength, "Maximo",
                          QStringLiteral("Máximo"));
    Tam40 = NewRadioItem(CriptografiaTamanhoDaChave, grpKeyLength, "Tam40", QStringLiteral("40-bit"));
    Tam56 = NewRadioItem(CriptografiaTamanhoDaChave, grpKeyLength, "Tam56", QStringLiteral("56-bit"));
    Tam128 = NewRadioItem(CriptografiaTamanhoDaChave, grpKeyLength, "Tam128",
                          QStringLiteral("128-bit"));
    Tam192 = NewRadioItem(CriptografiaTamanhoDaChave, grpKeyLength, "Tam192",
                          QStringLiteral("192-bit"));
    Tam256 = NewRadioItem(CriptografiaTamanhoDaChave, grpKeyLength, "Tam256",
                          QStringLiteral("256-bit"));
    Maximo->setChecked(true);

    // Like the algorithm choices, a radio group; off unless chosen, and
    // kept in chancela.conf.
    TimestampMenu = Named(UtilitiesMenu->addMenu(QStringLiteral("Carimbo do tempo")), "TimestampMenu");
    grpTimestamp = NewRadioGroup(this, "grpTimestamp");
    NoTimestamp = NewRadioItem(TimestampMenu, grpTimestamp, "NoTimestamp", QStringLiteral("Sem carimbo do tempo"));
    WithTimestamp = NewRadioItem(TimestampMenu, grpTimestamp, "WithTimestamp", QStringLiteral("Com carimbo do tempo"));
    // A starting mark only: LoadTimestampChoice runs each time the submenu is about to open.
    NoTimestamp->setChecked(true);
    N4 = NewSeparator(TimestampMenu, "N4");
    EditTimestampServers = NewAction(TimestampMenu, "EditTimestampServers",
                                     QStringLiteral("Servidores de carimbo do tempo…"));

    AbrirEnvelope = NewAction(UtilitiesMenu, "AbrirEnvelope", QStringLiteral("Abrir envelo&pe"));
    CriptografarArquivo = NewAction(UtilitiesMenu, "CriptografarArquivo", QStringLiteral("&Criptografar arquivo"));
    DescriptografarArquivo =
        NewAction(UtilitiesMenu, "DescriptografarArquivo", QStringLiteral("&Descriptografar arquivo"));
}

void TForm1::CreatePopupMenus() {
    popAssinatura = Named(new QMenu(this), "popAssinatura");
    AssinarDocumento = NewAction(popAssinatura, "AssinarDocumento", QStringLiteral("&Assinar documento"));
    CoAssinarDocumento =
        NewAction(popAssinatura, "CoAssinarDocumento", QStringLiteral("&Co-assinar documento"));
    AssinarCodigo = NewAction(popAssinatura, "AssinarCodigo", QStringLiteral("A&ssinar código"));

    PopEnvelope = Named(new QMenu(this), "PopEnvelope");
    CriarEnvelope = NewAction(PopEnvelope, "CriarEnvelope", QStringLiteral("Criar &envelope"));

    // Each list with a popup opens it where it was asked for; the others
    // have none.
    for (const StoreCatalogueEntry& entry : StoreCatalogue()) {
        QListWidget* list = this->*entry.list;
        if (entry.popup == nullptr) {
            list->setContextMenuPolicy(Qt::NoContextMenu);
            continue;
        }
        QMenu* popup = this->*entry.popup;
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        // The list reports the point in coordinates of its viewport, so it is mapped from there
        // and not from the list's outer frame. Both pointers are captured by value because entry
        // is gone when the signal arrives, and popup as context object ends the connection if the
        // menu is destroyed.
        connect(list, &QWidget::customContextMenuRequested, popup, [list, popup](const QPoint& at) {
            popup->popup(list->viewport()->mapToGlobal(at));
        });
    }
}

// Handlers take no arguments, so what a signal carries (checked state, action, index) does not
// reach them. The template is defined in this source file, so its calls have to stay here too.
template <class Sender, class Signal>
void TForm1::ConnectHandler(Sender* sender, Signal signal, void (TForm1::*handler)()) {
    ConnectCommand(dialogs_, sender, signal, this, handler);
}

void TForm1::ConnectHandlers() {
    ConnectHandler(mniSair, &QAction::triggered, &TForm1::btnFecharClick);
    ConnectHandler(ExportarRepositrioDeCertificados, &QAction::triggered,
                   &TForm1::ExportarRepositrioDeCertificadosClick);
    ConnectHandler(VerificarsAssinaturaDeDocumento, &QAction::triggered,
                   &TForm1::VerificarsAssinaturaDeDocumentoClick);
    ConnectHandler(VerificarsAssinaturaDeCodigo, &QAction::triggered, &TForm1::VerificarsAssinaturaDeCodigoClick);
    // The group's triggered signal comes from a choice by the user and not from setChecked, so
    // ticking an item in code does not start TimestampChoiceClick.
    ConnectHandler(grpTimestamp, &QActionGroup::triggered, &TForm1::TimestampChoiceClick);
    ConnectHandler(EditTimestampServers, &QAction::triggered, &TForm1::EditTimestampServersClick);
    // The choice lives in chancela.conf (another instance may change it):
    // the marks show it whenever the submenu opens.
    ConnectHandler(TimestampMenu, &QMenu::aboutToShow, &TForm1::LoadTimestampChoice);
    ConnectHandler(Calcular, &QAction::triggered, &TForm1::CalcularClick);
    ConnectHandler(AbrirEnvelope, &QAction::triggered, &TForm1::AbrirEnvelopeClick);
    ConnectHandler(CriptografarArquivo, &QAction::triggered, &TForm1::CriptografarArquivoClick);
    ConnectHandler(DescriptografarArquivo, &QAction::triggered, &TForm1::DescriptografarArquivoClick);

    ConnectHandler(AssinarDocumento, &QAction::triggered, &TForm1::AssinarDocumentoClick);
    ConnectHandler(CoAssinarDocumento, &QAction::triggered, &TForm1::CoAssinarDocumentoClick);
    ConnectHandler(AssinarCodigo, &QAction::triggered, &TForm1::AssinarCodigoClick);
    ConnectHandler(CriarEnvelope, &QAction::triggered, &TForm1::CriarEnvelopeClick);

    ConnectHandler(btnImportar, &QPushButton::clicked, &TForm1::btnImportarClick);
    ConnectHandler(btnExportar, &QPushButton::clicked, &TForm1::btnExportarClick);
    ConnectHandler(btnRemover, &QPushButton::clicked, &TForm1::btnRemoverClick);
    ConnectHandler(btnFechar, &QPushButton::clicked, &TForm1::btnFecharClick);

    // A choice made by the user, also of the item already shown.
    ConnectHandler(cmbStores, &QComboBox::activated, &TForm1::cmbStoresChange);

    // One double-click handler for the four lists; it looks at which list
    // raised the event. A double click on a row and one on the empty part
    // below the rows both start it: it works from the selection.
    for (const StoreCatalogueEntry& entry : StoreCatalogue()) {
        QListWidget* list = this->*entry.list;
        // The list is bound into the closure because the shared handler needs to know its origin.
        // The closure takes no parameter, so the same one serves itemDoubleClicked, whose item is
        // dropped, and EmptyAreaDoubleClick.
        const auto showDetails = [this, list] { RunCommand(dialogs_, [this, list] { lstPessoalDblClick(list); }); };
        connect(list, &QListWidget::itemDoubleClicked, this, showDetails);
        new EmptyAreaDoubleClick(list, showDetails);
    }
}

void TForm1::CenterOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    QRect frame(QPoint(0, 0), size());
    // On an available area of 1920 by 1040 at the origin, the centre is (959, 519), and a window
    // of 598 by 283 moves to (661, 378). The available area leaves out desktop panels, and with no
    // screen the position stays as it was.
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

// Shared by the Fechar button and the Sair menu item. close sends the same close event as the
// title bar's button, so a handler for that event covers all three.
void TForm1::btnFecharClick() {
    close();
}
