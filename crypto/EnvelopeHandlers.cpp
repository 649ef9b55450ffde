// "Criar envelope" for the certificate selected in "Outras Pessoas", and
// "Abrir envelope" with a private key of the current user: the dialogs,
// then the use case (commands/MakeEnvelope.h), which reads, encrypts or
// decrypts and writes.

#include "Unit1.h"

#include "MakeEnvelope.h"
#include "WindowInteraction.h"

#include <QListWidget>

void TForm1::CriarEnvelopeClick() {
    if (lstOutras->currentRow() < 0 || lstOutras->selectedItems().isEmpty()) {
        return;
    }
    const int posicao = lstOutras->currentRow();
    const std::optional<TArquivosDoComando> arquivos = EscolherEntradaESaida();
    if (!arquivos) {
        return;
    }
    const commands::SelectedCertificate destinatario =
        CertificadoSelecionado(QStringLiteral("AddressBook"), certservice::StoreOpenMode::ReadOnly, posicao);
    WindowInteraction interacao(dialogs_);
    commands::MakeEnvelope(
        {arquivos->entrada, arquivos->saida, destinatario.certificate, AlgoritmoDeCifra(), TamanhoDaChave()},
        interacao);
}

void TForm1::AbrirEnvelopeClick() {
    const std::optional<TArquivosDoComando> arquivos = EscolherEntradaESaida();
    if (!arquivos) {
        return;
    }
    WindowInteraction interacao(dialogs_);
    commands::OpenEnvelope({arquivos->entrada, arquivos->saida}, interacao);
}
