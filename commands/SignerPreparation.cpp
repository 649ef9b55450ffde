#include "CoreOnly.h"

#include "SignerPreparation.h"

#include <QFileInfo>

using namespace certservice;

namespace commands {

SignerRefusal RefusalOf(const ICertificate2& certificado) {
    if (!certificado.HasPrivateKey()) {
        return SignerRefusal::NoPrivateKey;
    }
    const std::shared_ptr<IKeyUsage> usoDaChave = certificado.KeyUsage();
    if (!usoDaChave->IsPresent()) {
        return SignerRefusal::NoKeyUsage;
    }
    if (!usoDaChave->IsDigitalSignatureEnabled()) {
        return SignerRefusal::NoDigitalSignature;
    }
    if (!usoDaChave->IsNonRepudiationEnabled()) {
        return SignerRefusal::NoNonRepudiation;
    }
    return SignerRefusal::None;
}

bool PodeAssinar(const ICertificate2& certificado) {
    return RefusalOf(certificado) == SignerRefusal::None;
}

std::shared_ptr<ISigner2> PrepararSignatario(const std::shared_ptr<ICertificate2>& certificado,
                                             const QString& documentPath, const QDateTime& signingTime) {
    auto signatario = CoSigner::Create();
    signatario->SetCertificate(certificado);
    signatario->SetOptions(IncludeOption::EndCertificateOnly);

    auto horaDaAssinatura = CoAttribute::Create();
    horaDaAssinatura->SetName(AttributeName::SigningTime);
    horaDaAssinatura->SetValue(signingTime);
    signatario->AuthenticatedAttributes()->Add(horaDaAssinatura);

    auto nomeDoDocumento = CoAttribute::Create();
    nomeDoDocumento->SetName(AttributeName::DocumentName);
    nomeDoDocumento->SetValue(QFileInfo(documentPath).fileName());
    signatario->AuthenticatedAttributes()->Add(nomeDoDocumento);
    return signatario;
}

}  // namespace commands
