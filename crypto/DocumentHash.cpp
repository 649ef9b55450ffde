// "Calcular": the digest of a chosen file under the checked algorithm, in
// an information box.

#include "Unit1.h"

#include "Dialogs.h"
#include "FileDialogs.h"
#include "FileDigest.h"
#include "LongWork.h"
#include "WorkLabels.h"

void TForm1::CalcularClick() {
    if (!odlgCertificados->Execute()) {
        return;
    }
    const QString fileName = odlgCertificados->FileName;
    const int algorithm = AlgoritmoDeHash();
    certservice::ContentString content;
    if (!LerArquivoComoTexto(fileName, content)) {
        return;
    }
    const QString digest = RunLongWork(dialogs_, worklabels::Hashing(fileName),
                                       [&] { return commands::DigestOf(content, algorithm); });
    // One CR between the two, no LF.
    dialogs_.ShowInformation(QStringLiteral("Message digest:\r") + digest);
}
