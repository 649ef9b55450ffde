// The signer of the signing commands: the certificate selected in "Pessoal"
// and the document the command signs.

#include "SignerPreparation.h"

#include "TimestampSettings.h"
#include "Tokens.h"
#include "Unit1.h"

#include <QDateTime>

using namespace certservice;

bool TForm1::PodeAssinar(const std::shared_ptr<ICertificate2>& certificado) {
    return commands::PodeAssinar(*certificado);
}

std::shared_ptr<ISigner2> TForm1::PrepararSignatario(const std::shared_ptr<ICertificate2>& certificado,
                                                     const QString& nomeDoDocumento) {
    // A token's PIN is asked now, before the long work and its progress
    // dialog.
    LogInToTokenOf(*certificado);
    auto signatario = commands::PrepararSignatario(certificado, nomeDoDocumento, QDateTime::currentDateTime());
    // The "Carimbo do tempo" choice as chancela.conf holds it now.
    signatario->SetTimestampServers(commands::ServidoresParaAssinar(commands::LerEscolhaDoCarimbo()));
    return signatario;
}
