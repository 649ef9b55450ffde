// The steps the encryption and envelope commands share before their use
// case: choose the input, then the output.

#include "FileDialogs.h"
#include "Unit1.h"

std::optional<TForm1::CommandFiles> TForm1::ChooseInputAndOutput() {
    if (!odlgCertificados->Execute()) {
        return std::nullopt;
    }
    CommandFiles files;
    files.input = odlgCertificados->FileName;
    std::optional<QString> output = ChooseOutput();
    if (!output) {
        return std::nullopt;
    }
    files.output = *output;
    return files;
}

std::optional<QString> TForm1::ChooseOutput() {
    if (!SaveDialog->Execute()) {
        return std::nullopt;
    }
    return SaveDialog->FileName;
}
