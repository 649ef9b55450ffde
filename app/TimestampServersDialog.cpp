/*
 * Builds the window that edits the ordered list of time-stamp servers. The list widget holds the
 * only working copy: the constructor fills it, the add, remove and move handlers change it in
 * place, and Servers reads it back from top to bottom. Cancelar ends the dialog without restoring
 * the rows, so a caller has to look at the dialog's result before taking Servers.
 */
#include "TimestampServersDialog.h"

#include "Dialogs.h"
#include "ErrorHandler.h"
#include "LongWork.h"
#include "TimestampSettings.h"

#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>

namespace {

QPushButton* NewButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    // A push button in a dialog is auto-default, so Enter would press whichever one has the focus.
    // With that off, Enter goes to OK, the default button.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

TimestampServersDialog::TimestampServersDialog(Dialogs& dialogs, const QStringList& servers, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs) {
    setObjectName(QStringLiteral("TimestampServersDialog"));
    setWindowTitle(QStringLiteral("Servidores de carimbo do tempo"));

    serverList = new QListWidget(this);
    serverList->setObjectName(QStringLiteral("serverList"));
    serverList->setSelectionMode(QAbstractItemView::SingleSelection);
    serverList->addItems(servers);
    serverList->setMinimumWidth(380);
    addButton = NewButton(this, "addButton", QStringLiteral("&Adicionar…"));
    removeButton = NewButton(this, "removeButton", QStringLiteral("&Remover"));
    upButton = NewButton(this, "upButton", QStringLiteral("&Subir"));
    downButton = NewButton(this, "downButton", QStringLiteral("&Descer"));
    testButton = NewButton(this, "testButton", QStringLiteral("&Testar"));
    okButton = NewButton(this, "okButton", QStringLiteral("OK"));
    okButton->setDefault(true);
    cancelButton = NewButton(this, "cancelButton", QStringLiteral("Cancelar"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(serverList, 0, 0, 6, 1);
    int row = 0;
    for (QPushButton* button : {addButton, removeButton, upButton, downButton, testButton}) {
        layout->addWidget(button, row++, 1);
    }
    // The list spans rows 0 to 5 and the five buttons take rows 0 to 4; the empty row 5 absorbs
    // spare height and keeps the buttons together at the top.
    layout->setRowStretch(5, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(okButton);
    bottom->addWidget(cancelButton);
    layout->addLayout(bottom, 6, 0, 1, 2);

    ConnectCommand(dialogs_, addButton, &QPushButton::clicked, this, &TimestampServersDialog::AddServer);
    ConnectCommand(dialogs_, removeButton, &QPushButton::clicked, this, &TimestampServersDialog::RemoveServer);
    ConnectCommand(dialogs_, upButton, &QPushButton::clicked, this, &TimestampServersDialog::MoveUp);
    ConnectCommand(dialogs_, downButton, &QPushButton::clicked, this, &TimestampServersDialog::MoveDown);
    ConnectCommand(dialogs_, testButton, &QPushButton::clicked, this, &TimestampServersDialog::TestServer);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

QStringList TimestampServersDialog::Servers() const {
    QStringList servers;
    for (int i = 0; i < serverList->count(); ++i) {
        servers << serverList->item(i)->text();
    }
    return servers;
}

void TimestampServersDialog::AddServer() {
    const std::optional<QString> answer = dialogs_.Prompt(
        QStringLiteral("Servidores de carimbo do tempo"), QStringLiteral("Endereço do servidor (http ou https):"), false);
    if (!answer) {
        return;
    }
    // Trimmed before the checks, so spaces around a pasted address cannot hide a duplicate. The
    // comparison in contains is exact, including upper and lower case.
    const QString address = answer->trimmed();
    if (!commands::IsServerAddress(address)) {
        dialogs_.ShowError(QStringLiteral("\"%1\" não é um endereço http ou https de servidor.").arg(address));
        return;
    }
    if (Servers().contains(address)) {
        dialogs_.ShowError(QStringLiteral("O servidor %1 já está na lista.").arg(address));
        return;
    }
    serverList->addItem(address);
    serverList->setCurrentRow(serverList->count() - 1);
}

void TimestampServersDialog::RemoveServer() {
    // takeItem leaves deletion to the caller. With no current row the index is -1, takeItem
    // returns nullptr and the delete does nothing.
    delete serverList->takeItem(serverList->currentRow());
}

void TimestampServersDialog::Move(int step) {
    const int line = serverList->currentRow();
    const int target = line + step;
    // The test on line is needed besides those on target: with nothing selected, -1 moved by 1
    // gives 0, which looks like a valid row.
    if (line < 0 || target < 0 || target >= serverList->count()) {
        return;
    }
    // The row is taken out before the insert, so target is its final index: moving A by 1 in A, B,
    // C leaves B, C, and inserting at 1 gives B, A, C. Selecting it again lets repeated clicks
    // carry the same server along.
    serverList->insertItem(target, serverList->takeItem(line));
    serverList->setCurrentRow(target);
}

void TimestampServersDialog::MoveUp() {
    Move(-1);
}

void TimestampServersDialog::MoveDown() {
    Move(1);
}

void TimestampServersDialog::TestServer() {
    const QListWidgetItem* item = serverList->currentItem();
    if (item == nullptr) {
        return;
    }
    const QString server = item->text();
    const QString answer = RunLongWork(dialogs_, QStringLiteral("Testando o servidor %1…").arg(server),
                                       [&server] { return commands::TestTimestampServer(server); });
    dialogs_.ShowInformation(answer);
}
