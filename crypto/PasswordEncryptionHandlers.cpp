// "Criptografar arquivo" and "Descriptografar arquivo": a file to and from
// Base64 text encrypted with a password, through their use cases
// (commands/EncryptFile.h), which ask the password in a masked prompt once
// the files are chosen and read.

#include "Unit1.h"

#include "EncryptFile.h"
#include "WindowInteraction.h"

void TForm1::CriptografarArquivoClick() {
    const std::optional<CommandFiles> files = ChooseInputAndOutput();
    if (!files) {
        return;
    }
    WindowInteraction interacao(dialogs_);
    commands::EncryptFile({files->input, files->output, AlgoritmoDeCifra(), TamanhoDaChave()}, interacao);
}

void TForm1::DescriptografarArquivoClick() {
    const std::optional<CommandFiles> files = ChooseInputAndOutput();
    if (!files) {
        return;
    }
    // The menus play no part: the message names its own cipher.
    WindowInteraction interacao(dialogs_);
    commands::DecryptFile({files->input, files->output}, interacao);
}

void TForm1::DecryptEncryptedFile(const QString& fileName) {
    const std::optional<QString> output = ChooseOutput();
    if (!output) {
        return;
    }
    WindowInteraction interacao(dialogs_);
    commands::DecryptFile({fileName, *output}, interacao);
}
