// The steps the encryption and envelope commands share before their work:
// choose the input, choose the output, read the input whole.

#include "FileDialogs.h"
#include "Unit1.h"

std::optional<TForm1::TArquivosDoComando> TForm1::EscolherEntradaESaida() {
    if (!odlgCertificados->Execute()) {
        return std::nullopt;
    }
    TArquivosDoComando arquivos;
    arquivos.entrada = odlgCertificados->FileName;
    if (!SaveDialog->Execute()) {
        return std::nullopt;
    }
    arquivos.saida = SaveDialog->FileName;
    if (!LerArquivoComoTexto(arquivos.entrada, arquivos.conteudo)) {
        return std::nullopt;
    }
    return arquivos;
}
