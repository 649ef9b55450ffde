#pragma once

// The list of time-stamp servers ("Servidores de carimbo do tempo…"): the
// servers in the order signatures try them, to add, remove, move up or
// down and test one at a time. The caller keeps the list when the window
// closes with OK.

#include <QDialog>
#include <QStringList>

class Dialogs;
class QListWidget;
class QPushButton;

class TfrmServidoresDeCarimbo : public QDialog {
    Q_OBJECT
public:
    TfrmServidoresDeCarimbo(Dialogs& dialogs, const QStringList& servidores, QWidget* parent = nullptr);

    QStringList Servidores() const;

    QListWidget* lstServidores;
    QPushButton* btnAdicionar;
    QPushButton* btnRemover;
    QPushButton* btnSubir;
    QPushButton* btnDescer;
    QPushButton* btnTestar;
    QPushButton* btnOK;
    QPushButton* btnCancelar;

    void btnAdicionarClick();
    void btnRemoverClick();
    void btnSubirClick();
    void btnDescerClick();
    void btnTestarClick();

private:
    void Mover(int passo);

    Dialogs& dialogs_;
};
