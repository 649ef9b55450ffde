#pragma once

// Who signs and how, for the use cases that sign with a chosen certificate
// (SignDocument.h, CoSignDocument.h, SignCode.h): the certificate, what its
// signatures carry of its chain, and the time-stamp servers asked.

#include "CertService.h"
#include "ContentString.h"

#include <QDateTime>
#include <QStringList>

#include <memory>
#include <optional>

namespace commands {

struct SigningChoice {
    std::shared_ptr<certservice::ICertificate2> certificate;
    // The signer's chain up to the root, not including it (the tool's
    // signatures); otherwise the signer's certificate alone (the window's).
    bool withChain = false;
    // nullopt: the "Carimbo do tempo" choice in chancela.conf, read when the
    // signer is prepared (on with no server is refused there); else exactly
    // these servers, none for no timestamp.
    std::optional<QStringList> timestampServers;
};

// Throws CertServiceError (RefusedByPolicy) "Escolha outro certificado."
// when the certificate may not sign a document (SignerPreparation.h), and
// as RefuseOutsideValidity does.
void RefuseUnfitSigner(const certservice::ICertificate2& certificate);

// Throws CertServiceError (RefusedByPolicy), naming the dates, when the
// certificate has expired or is not yet valid at the service's clock
// (certservice::Now): its signature could never verify, and a timestamp
// does not make it valid. For documents and code alike.
void RefuseOutsideValidity(const certservice::ICertificate2& certificate);

// True when the certificate is valid at the service's clock.
bool WithinValidity(const certservice::ICertificate2& certificate);

// How many days before expiry a signer is told it is near.
constexpr int kExpiryWarningDays = 30;

// "O certificado "X" expira em N dias (DD/MM/AAAA)." when the certificate,
// valid now, expires within kExpiryWarningDays; nullopt otherwise.
std::optional<QString> ExpiryWarning(const certservice::ICertificate2& certificate);

// The servers a signature of this choice asks, in order.
QStringList TimestampServersOf(const SigningChoice& choice);

// The signer of one document (PrepararSignatario) with its chain and its
// servers.
std::shared_ptr<certservice::ISigner2> SignerOf(const SigningChoice& choice, const QString& documentName,
                                                const QDateTime& signingTime, const QStringList& servers);

// What signing one file takes before its long work, in this order: the file
// read under its lock (ExclusiveRead.h), the certificate checked
// (RefuseUnfitSigner), its servers and signer, and the token logged in to,
// so that nothing is asked once the progress dialog is up.
struct PreparedSigning {
    certservice::ContentString document;
    QStringList servers;
    std::shared_ptr<certservice::ISigner2> signer;
};
PreparedSigning PrepareSigning(const QString& document, const SigningChoice& choice);

}  // namespace commands
