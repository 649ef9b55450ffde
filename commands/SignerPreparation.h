#pragma once

// Whether a certificate may sign a document, and the signer that signs with
// it: the step shared by document signing, co-signing and code signing.

#include "CertService.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace commands {

// Why a certificate may not sign, by the first of the four tests it fails,
// in the order they are made.
enum class SignerRefusal {
    None,                     // it may sign
    NoPrivateKey,             // no private key (no key usage is looked at)
    NoKeyUsage,               // no key usage extension at all
    NoDigitalSignature,       // key usage without digital signature
    NoNonRepudiation,         // key usage without non-repudiation
};

SignerRefusal RefusalOf(const certservice::ICertificate2& certificate);

// True only when the certificate passes all four tests.
bool PodeAssinar(const certservice::ICertificate2& certificate);

// A signer for the certificate: only the end-entity certificate goes into
// the message, and two authenticated attributes are added, the signing time
// (read once, by the caller) and the document's name, the file-name part of
// documentPath without its folder.
std::shared_ptr<certservice::ISigner2> PrepararSignatario(
    const std::shared_ptr<certservice::ICertificate2>& certificate, const QString& documentPath,
    const QDateTime& signingTime);

}  // namespace commands
