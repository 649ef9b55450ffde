// "Calcular": the digest of a chosen file under the checked algorithm
// (commands/HashFile.h), in an information box.

#include "Unit1.h"

#include "Dialogs.h"
#include "FileDialogs.h"
#include "HashFile.h"
#include "WindowInteraction.h"

void TForm1::CalcularClick() {
    if (!odlgCertificados->Execute()) {
        return;
    }
    WindowInteraction interacao(dialogs_);
    const commands::HashFileResult digest =
        commands::HashFile({odlgCertificados->FileName, AlgoritmoDeHash()}, interacao);
    // One CR between the two, no LF.
    dialogs_.ShowInformation(QStringLiteral("Message digest:\r") + digest.digest);
}
