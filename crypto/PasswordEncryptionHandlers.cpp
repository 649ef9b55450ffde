// "Criptografar arquivo" and "Descriptografar arquivo": a file to and from
// Base64 text encrypted with a password. The password is masked while
// typed, has one owner here and is wiped as soon as the service has it (and
// on every way out); the service work and the writing of the result run off
// the GUI thread.

#include "Unit1.h"

#include "Dialogs.h"
#include "FileDialogs.h"
#include "LongWork.h"
#include "PasswordEncryption.h"
#include "PasswordText.h"
#include "WorkLabels.h"

#include <optional>

namespace {

// The prompt's answer is a text of its own (Dialogs::Prompt), kept here by
// its one owner; nullopt when the prompt was cancelled.
std::optional<QString> AskPassword(Dialogs& dialogs) {
    return dialogs.Prompt(QStringLiteral("Senha"), QStringLiteral("Senha:"), true);
}

}  // namespace

void TForm1::CriptografarArquivoClick() {
    std::optional<TArquivosDoComando> arquivos = EscolherEntradaESaida(
        QStringLiteral("O arquivo criptografado não pode ser gravado sobre o próprio arquivo \"%1\": escolha outro "
                       "arquivo de saída."));
    if (!arquivos) {
        return;
    }
    const QString& entrada = arquivos->entrada;
    const QString& saida = arquivos->saida;
    certservice::ContentString& conteudo = arquivos->conteudo;
    const int algoritmo = AlgoritmoDeCifra();
    const int tamanho = TamanhoDaChave();
    std::optional<QString> senha = AskPassword(dialogs_);
    if (!senha) {
        return;
    }
    const commands::WipeOnExit apagar(*senha);
    RunLongWork(dialogs_, worklabels::Encrypting(entrada), [&] {
        // Read, encrypted and written chunk by chunk.
        commands::WriteEncryptedWithPassword(saida, conteudo, algoritmo, tamanho, *senha);
    });
}

void TForm1::DescriptografarArquivoClick() {
    std::optional<TArquivosDoComando> arquivos = EscolherEntradaESaida(
        QStringLiteral("O arquivo descriptografado não pode ser gravado sobre a própria mensagem \"%1\": escolha "
                       "outro arquivo de saída."));
    if (!arquivos) {
        return;
    }
    const QString& entrada = arquivos->entrada;
    const QString& saida = arquivos->saida;
    certservice::ContentString& mensagem = arquivos->conteudo;
    // A cancelled prompt is an empty password, which the service refuses
    // for a message made with one. The menus play no part: the message
    // names its own cipher.
    QString senha = AskPassword(dialogs_).value_or(QString());
    const commands::WipeOnExit apagar(senha);
    RunLongWork(dialogs_, worklabels::Decrypting(entrada), [&] {
        // Read, decrypted and written chunk by chunk, for the user alone.
        commands::WriteDecryptedWithPassword(saida, std::move(mensagem), senha);
    });
}
