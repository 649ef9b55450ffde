/*
 * Tests whether a certificate may sign, and builds the signer for one. PodeAssinar only reduces
 * the answer of RefusalOf to yes or no, so the two cannot disagree. PrepararSignatario runs
 * neither of them: a caller that needs the test makes it first.
 */
#include "CoreOnly.h"

#include "SignerPreparation.h"

#include <QFileInfo>

using namespace certservice;

namespace commands {

SignerRefusal RefusalOf(const ICertificate2& certificate) {
    if (!certificate.HasPrivateKey()) {
        return SignerRefusal::NoPrivateKey;
    }
    const std::shared_ptr<IKeyUsage> keyUsage = certificate.KeyUsage();
    // Presence is asked before the two usages, so that a certificate without the extension gets a
    // reason of its own.
    if (!keyUsage->IsPresent()) {
        return SignerRefusal::NoKeyUsage;
    }
    if (!keyUsage->IsDigitalSignatureEnabled()) {
        return SignerRefusal::NoDigitalSignature;
    }
    if (!keyUsage->IsNonRepudiationEnabled()) {
        return SignerRefusal::NoNonRepudiation;
    }
    return SignerRefusal::None;
}

bool PodeAssinar(const ICertificate2& certificate) {
    return RefusalOf(certificate) == SignerRefusal::None;
}

std::shared_ptr<ISigner2> PrepararSignatario(const std::shared_ptr<ICertificate2>& certificate,
                                             const QString& documentPath, const QDateTime& signingTime) {
    auto signer = CoSigner::Create();
    signer->SetCertificate(certificate);
    signer->SetOptions(IncludeOption::EndCertificateOnly);

    auto signingTimeAttribute = CoAttribute::Create();
    signingTimeAttribute->SetName(AttributeName::SigningTime);
    signingTimeAttribute->SetValue(signingTime);
    signer->AuthenticatedAttributes()->Add(signingTimeAttribute);

    auto documentNameAttribute = CoAttribute::Create();
    documentNameAttribute->SetName(AttributeName::DocumentName);
    // For "/tmp/notas/contrato.pdf" the attribute holds "contrato.pdf".
    documentNameAttribute->SetValue(QFileInfo(documentPath).fileName());
    signer->AuthenticatedAttributes()->Add(documentNameAttribute);
    return signer;
}

}  // namespace commands
