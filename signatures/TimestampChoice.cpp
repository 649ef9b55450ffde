// The "Carimbo do tempo" submenu: timestamps on or off, and the list of
// servers; both kept in chancela.conf, which the signing commands read.

#include "Dialogs.h"
#include "ServidoresDeCarimbo.h"
#include "TimestampSettings.h"
#include "Unit1.h"

#include <QAction>

void TForm1::CarregarEscolhaDoCarimbo() {
    const commands::EscolhaDoCarimbo escolha = commands::LerEscolhaDoCarimbo();
    (escolha.ligado ? ComCarimbo : SemCarimbo)->setChecked(true);
}

void TForm1::CarimboDoTempoClick() {
    commands::EscolhaDoCarimbo escolha = commands::LerEscolhaDoCarimbo();
    escolha.ligado = ComCarimbo->isChecked();
    commands::GravarEscolhaDoCarimbo(escolha);
}

void TForm1::ServidoresDeCarimboClick() {
    commands::EscolhaDoCarimbo escolha = commands::LerEscolhaDoCarimbo();
    TfrmServidoresDeCarimbo janela(dialogs_, escolha.servidores, this);
    dialogs_.ShowModal(janela);
    if (janela.result() != QDialog::Accepted) {
        return;
    }
    escolha.servidores = janela.Servidores();
    commands::GravarEscolhaDoCarimbo(escolha);
}
