#include "CoreOnly.h"

#include "SigningChoice.h"

#include "SignerPreparation.h"
#include "TimestampSettings.h"

using namespace certservice;

namespace commands {

void RefuseUnfitSigner(const ICertificate2& certificate) {
    if (RefusalOf(certificate) != SignerRefusal::None) {
        throw CertServiceError(ErrorKind::RefusedByPolicy, QStringLiteral("Escolha outro certificado."));
    }
}

QStringList TimestampServersOf(const SigningChoice& choice) {
    return choice.timestampServers ? *choice.timestampServers : ServersToSign(ReadTimestampChoice());
}

std::shared_ptr<ISigner2> SignerOf(const SigningChoice& choice, const QString& documentName,
                                   const QDateTime& signingTime, const QStringList& servers) {
    auto signer = PrepararSignatario(choice.certificate, documentName, signingTime);
    if (choice.withChain) {
        signer->SetOptions(IncludeOption::ChainExceptRoot);
    }
    signer->SetTimestampServers(servers);
    return signer;
}

}  // namespace commands
