// The signer of the signing commands: the certificate selected in "Pessoal"
// and the document last chosen in the open dialog.

#include "SignerPreparation.h"

#include "FileDialogs.h"
#include "TimestampSettings.h"
#include "Unit1.h"

#include <QDateTime>

using namespace certservice;

bool TForm1::PodeAssinar(const std::shared_ptr<ICertificate2>& certificado) {
    return commands::PodeAssinar(*certificado);
}

std::shared_ptr<ISigner2> TForm1::PrepararSignatario(const std::shared_ptr<ICertificate2>& certificado) {
    // The document's name is whatever the open dialog holds now: each
    // command makes sure that is the file its signature covers.
    auto signatario = commands::PrepararSignatario(certificado, odlgCertificados->FileName, QDateTime::currentDateTime());
    // The "Carimbo do tempo" choice as chancela.conf holds it now.
    signatario->SetTimestampServers(commands::ServidoresParaAssinar(commands::LerEscolhaDoCarimbo()));
    return signatario;
}
