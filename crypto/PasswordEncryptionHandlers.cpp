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
    std::optional<CommandFiles> files = ChooseInputAndOutput(
        QStringLiteral("O arquivo criptografado não pode ser gravado sobre o próprio arquivo \"%1\": escolha outro "
                       "arquivo de saída."));
    if (!files) {
        return;
    }
    const QString& input = files->input;
    const QString& output = files->output;
    certservice::ContentString& content = files->content;
    const int algorithm = AlgoritmoDeCifra();
    const int keyLength = TamanhoDaChave();
    std::optional<QString> password = AskPassword(dialogs_);
    if (!password) {
        return;
    }
    const commands::WipeOnExit wipe(*password);
    RunLongWork(dialogs_, worklabels::Encrypting(input), [&] {
        // Read, encrypted and written chunk by chunk.
        commands::WriteEncryptedWithPassword(output, content, algorithm, keyLength, *password);
    });
}

void TForm1::DescriptografarArquivoClick() {
    std::optional<CommandFiles> files = ChooseInputAndOutput(
        QStringLiteral("O arquivo descriptografado não pode ser gravado sobre a própria mensagem \"%1\": escolha "
                       "outro arquivo de saída."));
    if (!files) {
        return;
    }
    const QString& input = files->input;
    const QString& output = files->output;
    certservice::ContentString& message = files->content;
    // A cancelled prompt is an empty password, which the service refuses
    // for a message made with one. The menus play no part: the message
    // names its own cipher.
    QString password = AskPassword(dialogs_).value_or(QString());
    const commands::WipeOnExit wipe(password);
    RunLongWork(dialogs_, worklabels::Decrypting(input), [&] {
        // Read, decrypted and written chunk by chunk, for the user alone.
        commands::WriteDecryptedWithPassword(output, std::move(message), password);
    });
}
