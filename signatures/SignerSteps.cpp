// The signer of the signing commands: the certificate selected in "Pessoal"
// and the document the command signs.

#include "SignerPreparation.h"

#include "TimestampSettings.h"
#include "Tokens.h"
#include "Unit1.h"

#include <QDateTime>

using namespace certservice;

bool TForm1::PodeAssinar(const std::shared_ptr<ICertificate2>& certificate) {
    return commands::PodeAssinar(*certificate);
}

std::shared_ptr<ISigner2> TForm1::PrepararSignatario(const std::shared_ptr<ICertificate2>& certificate,
                                                     const QString& documentName) {
    // A token's PIN is asked now, before the long work and its progress
    // dialog.
    LogInToTokenOf(*certificate);
    auto signer = commands::PrepararSignatario(certificate, documentName, QDateTime::currentDateTime());
    // The "Carimbo do tempo" choice as chancela.conf holds it now.
    signer->SetTimestampServers(commands::ServersToSign(commands::ReadTimestampChoice()));
    return signer;
}
