/*
 * Decides whether a chosen certificate may sign now and builds the signer from the choice.
 * PrepareSigning is the full path for a document: content, checks, time stamp servers, signer,
 * token login. The validity checks and the server lookup also stand alone, for callers that need
 * only part of it. Refusals are thrown as RefusedByPolicy errors, while an expiry that is merely
 * near comes back as text.
 */
#include "CoreOnly.h"

#include "SigningChoice.h"

#include "CertificateNames.h"
#include "ExclusiveRead.h"
#include "SignerPreparation.h"
#include "TimestampSettings.h"

#include "ServiceEnvironment.h"
#include "Tokens.h"

using namespace certservice;

namespace commands {

void RefuseUnfitSigner(const ICertificate2& certificate) {
    if (RefusalOf(certificate) != SignerRefusal::None) {
        throw CertServiceError(ErrorKind::RefusedByPolicy, QStringLiteral("Escolha outro certificado."));
    }
    // Comes after the key usage tests, so a certificate that fails both gets the shorter refusal.
    RefuseOutsideValidity(certificate);
}

void RefuseOutsideValidity(const ICertificate2& certificate) {
    const QDateTime now = Now();
    const QDateTime from = certificate.ValidFromDate();
    const QDateTime to = certificate.ValidToDate();
    const QString name = certificate.GetInfo(CertInfo::SubjectSimpleName);
    // Both ends of the period count as valid, as in WithinValidity: the very second of the end
    // date still signs.
    if (now > to) {
        throw CertServiceError(ErrorKind::RefusedByPolicy,
                               QStringLiteral("O certificado \"%1\" expirou em %2 (válido de %3 a %2): uma assinatura "
                                              "feita com ele não seria válida. Escolha outro certificado.")
                                   .arg(name, DayText(to), DayText(from)));
    }
    if (now < from) {
        throw CertServiceError(ErrorKind::RefusedByPolicy,
                               QStringLiteral("O certificado \"%1\" só é válido a partir de %2 (válido de %2 a %3): "
                                              "uma assinatura feita com ele não seria válida. Escolha outro certificado.")
                                   .arg(name, DayText(from), DayText(to)));
    }
}

bool WithinValidity(const ICertificate2& certificate) {
    const QDateTime now = Now();
    return now >= certificate.ValidFromDate() && now <= certificate.ValidToDate();
}

std::optional<QString> ExpiryWarning(const ICertificate2& certificate) {
    const QDateTime now = Now();
    const QDateTime to = certificate.ValidToDate();
    // Silent outside the validity period, which RefuseOutsideValidity reports. An end exactly
    // kExpiryWarningDays away still warns; only a later one does not.
    if (now < certificate.ValidFromDate() || now > to || now.addDays(kExpiryWarningDays) < to) {
        return std::nullopt;
    }
    // Whole days, rounded down: 47 hours left gives 1, and 23 hours gives 0, which takes the
    // wording below.
    const qint64 days = now.secsTo(to) / (24 * 60 * 60);
    const QString name = certificate.GetInfo(CertInfo::SubjectSimpleName);
    if (days == 0) {
        return QStringLiteral("O certificado \"%1\" expira em menos de um dia (%2).").arg(name, DayText(to));
    }
    return QStringLiteral("O certificado \"%1\" expira em %2 %3 (%4).")
        .arg(name)
        .arg(days)
        .arg(days == 1 ? QStringLiteral("dia") : QStringLiteral("dias"), DayText(to));
}

QStringList TimestampServersOf(const SigningChoice& choice) {
    // A list set in the choice wins even when it is empty, which means no time stamp; the settings
    // are read only when none is set.
    return choice.timestampServers ? *choice.timestampServers : ServersToSign(ReadTimestampChoice());
}

std::shared_ptr<ISigner2> SignerOf(const SigningChoice& choice, const QString& documentName,
                                   const QDateTime& signingTime, const QStringList& servers) {
    auto signer = PrepararSignatario(choice.certificate, documentName, signingTime);
    // Without the chain the signer keeps what PrepararSignatario gave it, the end-entity
    // certificate alone.
    if (choice.withChain) {
        signer->SetOptions(IncludeOption::ChainExceptRoot);
    }
    signer->SetTimestampServers(servers);
    return signer;
}

// The login comes last, so a certificate refused by the checks never leads to a PIN question.
PreparedSigning PrepareSigning(const QString& document, const SigningChoice& choice) {
    PreparedSigning prepared;
    prepared.document = OpenContentExclusively(document);
    RefuseUnfitSigner(*choice.certificate);
    prepared.servers = TimestampServersOf(choice);
    prepared.signer = SignerOf(choice, document, QDateTime::currentDateTime(), prepared.servers);
    certservice::LogInToTokenOf(*choice.certificate);
    return prepared;
}

}  // namespace commands
