// The signer of the signing commands: the certificate selected in "Pessoal"
// and the document the command signs.

#include "SignerPreparation.h"

#include "Unit1.h"

#include <QDateTime>

using namespace certservice;

bool TForm1::PodeAssinar(const std::shared_ptr<ICertificate2>& certificado) {
    return commands::PodeAssinar(*certificado);
}

std::shared_ptr<ISigner2> TForm1::PrepararSignatario(const std::shared_ptr<ICertificate2>& certificado,
                                                     const QString& nomeDoDocumento) {
    return commands::PrepararSignatario(certificado, nomeDoDocumento, QDateTime::currentDateTime());
}
