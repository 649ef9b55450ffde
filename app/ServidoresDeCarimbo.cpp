/*
 * Lets the user edit an ordered list of server addresses, with the list box itself as the only
 * copy of the data. The constructor fills it from servidores, the button handlers change its rows
 * in place, and Servidores() reads them back in display order. OK and Cancelar differ only in the
 * dialog result: edits stay in the rows after a reject, so the caller must look at the result
 * before using the list.
 */
#include "ServidoresDeCarimbo.h"

#include "Dialogs.h"
#include "ErrorHandler.h"
#include "LongWork.h"
#include "TimestampSettings.h"

#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>

namespace {

// Auto-default is switched off because QDialog otherwise lets a focused button take the Enter key;
// this way Enter goes to btnOK, the default button.
QPushButton* NewButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

}  // namespace

TfrmServidoresDeCarimbo::TfrmServidoresDeCarimbo(Dialogs& dialogs, const QStringList& servidores, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs) {
    setObjectName(QStringLiteral("frmServidoresDeCarimbo"));
    setWindowTitle(QStringLiteral("Servidores de carimbo do tempo"));

    lstServidores = new QListWidget(this);
    lstServidores->setObjectName(QStringLiteral("lstServidores"));
    lstServidores->setSelectionMode(QAbstractItemView::SingleSelection);
    lstServidores->addItems(servidores);
    lstServidores->setMinimumWidth(380);
    btnAdicionar = NewButton(this, "btnAdicionar", QStringLiteral("&Adicionar…"));
    btnRemover = NewButton(this, "btnRemover", QStringLiteral("&Remover"));
    btnSubir = NewButton(this, "btnSubir", QStringLiteral("&Subir"));
    btnDescer = NewButton(this, "btnDescer", QStringLiteral("&Descer"));
    btnTestar = NewButton(this, "btnTestar", QStringLiteral("&Testar"));
    btnOK = NewButton(this, "btnOK", QStringLiteral("OK"));
    btnOK->setDefault(true);
    btnCancelar = NewButton(this, "btnCancelar", QStringLiteral("Cancelar"));

    auto* layout = new QGridLayout(this);
    // The list spans rows 0 to 5 beside five buttons in rows 0 to 4. Only row 5 stretches, so
    // extra height goes below the buttons, not between them.
    layout->addWidget(lstServidores, 0, 0, 6, 1);
    int row = 0;
    for (QPushButton* button : {btnAdicionar, btnRemover, btnSubir, btnDescer, btnTestar}) {
        layout->addWidget(button, row++, 1);
    }
    layout->setRowStretch(5, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancelar);
    layout->addLayout(bottom, 6, 0, 1, 2);

    ConnectCommand(dialogs_, btnAdicionar, &QPushButton::clicked, this, &TfrmServidoresDeCarimbo::btnAdicionarClick);
    ConnectCommand(dialogs_, btnRemover, &QPushButton::clicked, this, &TfrmServidoresDeCarimbo::btnRemoverClick);
    ConnectCommand(dialogs_, btnSubir, &QPushButton::clicked, this, &TfrmServidoresDeCarimbo::btnSubirClick);
    ConnectCommand(dialogs_, btnDescer, &QPushButton::clicked, this, &TfrmServidoresDeCarimbo::btnDescerClick);
    ConnectCommand(dialogs_, btnTestar, &QPushButton::clicked, this, &TfrmServidoresDeCarimbo::btnTestarClick);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

QStringList TfrmServidoresDeCarimbo::Servidores() const {
    QStringList servidores;
    for (int i = 0; i < lstServidores->count(); ++i) {
        servidores << lstServidores->item(i)->text();
    }
    return servidores;
}

void TfrmServidoresDeCarimbo::btnAdicionarClick() {
    const std::optional<QString> resposta = dialogs_.Prompt(
        QStringLiteral("Servidores de carimbo do tempo"), QStringLiteral("Endereço do servidor (http ou https):"), false);
    if (!resposta) {
        return;
    }
    // Trimming comes first so that validation, the duplicate test and the stored row all see the
    // same text.
    const QString endereco = resposta->trimmed();
    if (!commands::EnderecoDeServidorValido(endereco)) {
        dialogs_.ShowError(QStringLiteral("\"%1\" não é um endereço http ou https de servidor.").arg(endereco));
        return;
    }
    if (Servidores().contains(endereco)) {
        dialogs_.ShowError(QStringLiteral("O servidor %1 já está na lista.").arg(endereco));
        return;
    }
    lstServidores->addItem(endereco);
    lstServidores->setCurrentRow(lstServidores->count() - 1);
}

void TfrmServidoresDeCarimbo::btnRemoverClick() {
    // takeItem passes ownership of the row to the caller, hence the delete. With no current row it
    // gets -1 and returns null, and deleting null does nothing.
    delete lstServidores->takeItem(lstServidores->currentRow());
}

void TfrmServidoresDeCarimbo::Mover(int passo) {
    const int linha = lstServidores->currentRow();
    const int destino = linha + passo;
    // Stops at both ends: in a list of 3, row 2 with passo 1 gives destino 3 and nothing moves.
    if (linha < 0 || destino < 0 || destino >= lstServidores->count()) {
        return;
    }
    // takeItem runs before insertItem, so destino counts in the shortened list. In A, B, C, moving
    // row 1 by 1 leaves A, C and inserts B at 2, giving A, C, B.
    lstServidores->insertItem(destino, lstServidores->takeItem(linha));
    lstServidores->setCurrentRow(destino);
}

void TfrmServidoresDeCarimbo::btnSubirClick() {
    Mover(-1);
}

void TfrmServidoresDeCarimbo::btnDescerClick() {
    Mover(1);
}

void TfrmServidoresDeCarimbo::btnTestarClick() {
    const QListWidgetItem* item = lstServidores->currentItem();
    if (item == nullptr) {
        return;
    }
    const QString servidor = item->text();
    // The lambda may hold servidor by reference because RunLongWork returns the reply only once
    // the work has produced it.
    const QString resposta = RunLongWork(dialogs_, QStringLiteral("Testando o servidor %1…").arg(servidor),
                                         [&servidor] { return commands::TestarServidorDeCarimbo(servidor); });
    dialogs_.ShowInformation(resposta);
}
