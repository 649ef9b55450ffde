// The steps the encryption and envelope commands share before their work:
// choose the input, choose the output, read the input whole.

#include "Dialogs.h"
#include "FileDialogs.h"
#include "FileNames.h"
#include "Unit1.h"

std::optional<TForm1::CommandFiles> TForm1::ChooseInputAndOutput(const QString& overInputError) {
    if (!odlgCertificados->Execute()) {
        return std::nullopt;
    }
    CommandFiles files;
    files.input = odlgCertificados->FileName;
    if (!SaveDialog->Execute()) {
        return std::nullopt;
    }
    files.output = SaveDialog->FileName;
    // Written over the input, the output would replace the user's only
    // copy (by one that only the password or the recipient opens).
    if (certservice::SameFile(files.input, files.output)) {
        dialogs_.ShowError(overInputError.arg(files.input));
        return std::nullopt;
    }
    if (!LerArquivoComoTexto(files.input, files.content)) {
        return std::nullopt;
    }
    return files;
}
