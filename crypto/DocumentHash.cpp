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
    const QString arquivo = odlgCertificados->FileName;
    const int algoritmo = AlgoritmoDeHash();
    certservice::ContentString conteudo;
    if (!LerArquivoComoTexto(arquivo, conteudo)) {
        return;
    }
    const QString resumo = RunLongWork(dialogs_, worklabels::Hashing(arquivo),
                                       [&] { return commands::DigestOf(conteudo, algoritmo); });
    // One CR between the two, no LF.
    dialogs_.ShowInformation(QStringLiteral("Message digest:\r") + resumo);
}
