// The signer of the signing commands: the certificate selected in "Pessoal"
// and the document last chosen in the open dialog.

#include "SignerPreparation.h"

#include "FileDialogs.h"
#include "Unit1.h"

#include <QDateTime>

using namespace certservice;

bool TForm1::PodeAssinar(const std::shared_ptr<ICertificate2>& certificado) {
    return commands::PodeAssinar(*certificado);
}

std::shared_ptr<ISigner2> TForm1::PrepararSignatario(const std::shared_ptr<ICertificate2>& certificado) {
    // The document's name is whatever the open dialog holds now: each
    // command makes sure that is the file its signature covers.
    return commands::PrepararSignatario(certificado, odlgCertificados->FileName, QDateTime::currentDateTime());
}
