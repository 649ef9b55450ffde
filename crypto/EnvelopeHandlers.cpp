// "Criar envelope" for the certificate selected in "Outras Pessoas", and
// "Abrir envelope" with a private key of the current user. The service
// work and the writing of the result run off the GUI thread.

#include "Unit1.h"

#include "Dialogs.h"
#include "Envelopes.h"
#include "FileDialogs.h"
#include "LongWork.h"
#include "WorkLabels.h"

#include <QListWidget>

void TForm1::CriarEnvelopeClick() {
    if (lstOutras->currentRow() < 0 || lstOutras->selectedItems().isEmpty()) {
        return;
    }
    const int posicao = lstOutras->currentRow();
    std::optional<TArquivosDoComando> arquivos = EscolherEntradaESaida(
        QStringLiteral("O envelope não pode ser gravado sobre o próprio documento \"%1\": escolha outro arquivo de "
                       "saída."));
    if (!arquivos) {
        return;
    }
    const QString& entrada = arquivos->entrada;
    const QString& saida = arquivos->saida;
    certservice::ContentString& conteudo = arquivos->conteudo;
    const commands::SelectedCertificate destinatario =
        CertificadoSelecionado(QStringLiteral("AddressBook"), certservice::StoreOpenMode::ReadOnly, posicao);
    const int algoritmo = AlgoritmoDeCifra();
    const int tamanho = TamanhoDaChave();
    RunLongWork(dialogs_, worklabels::MakingEnvelope(entrada), [&] {
        // Read, encrypted and written chunk by chunk.
        commands::WriteEnvelope(saida, conteudo, destinatario.certificate, algoritmo, tamanho);
    });
}

void TForm1::AbrirEnvelopeClick() {
    std::optional<TArquivosDoComando> arquivos = EscolherEntradaESaida(
        QStringLiteral("O conteúdo do envelope não pode ser gravado sobre o próprio envelope \"%1\": escolha outro "
                       "arquivo de saída."));
    if (!arquivos) {
        return;
    }
    const QString& entrada = arquivos->entrada;
    const QString& saida = arquivos->saida;
    certservice::ContentString& envelope = arquivos->conteudo;
    RunLongWork(dialogs_, worklabels::OpeningEnvelope(entrada), [&] {
        // Read, decrypted and written chunk by chunk, for the user alone.
        commands::WriteOpenedEnvelope(saida, std::move(envelope));
    });
}
