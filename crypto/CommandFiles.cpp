// The steps the encryption and envelope commands share before their work:
// choose the input, choose the output, read the input whole.

#include "Dialogs.h"
#include "FileDialogs.h"
#include "FileNames.h"
#include "Unit1.h"

std::optional<TForm1::TArquivosDoComando> TForm1::EscolherEntradaESaida(const QString& sobreAEntrada) {
    if (!odlgCertificados->Execute()) {
        return std::nullopt;
    }
    TArquivosDoComando arquivos;
    arquivos.entrada = odlgCertificados->FileName;
    if (!SaveDialog->Execute()) {
        return std::nullopt;
    }
    arquivos.saida = SaveDialog->FileName;
    // Written over the input, the output would replace the user's only
    // copy (by one that only the password or the recipient opens).
    if (certservice::SameFile(arquivos.entrada, arquivos.saida)) {
        dialogs_.ShowError(sobreAEntrada.arg(arquivos.entrada));
        return std::nullopt;
    }
    if (!LerArquivoComoTexto(arquivos.entrada, arquivos.conteudo)) {
        return std::nullopt;
    }
    return arquivos;
}
