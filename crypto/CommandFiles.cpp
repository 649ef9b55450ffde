// The steps the encryption and envelope commands share before their use
// case: choose the input, then the output.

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
    return arquivos;
}
