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
    if (!SaveDialog->Execute()) {
        return std::nullopt;
    }
    files.output = SaveDialog->FileName;
    return files;
}
