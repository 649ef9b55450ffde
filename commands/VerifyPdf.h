#pragma once

// Verifying a PDF's signatures: each one's CMS message over the bytes its
// byte range covers, its signer's chain and timestamp (as for a detached
// document signature), and what the document changed after it.

#include "DocumentSignatures.h"
#include "Interaction.h"

#include "PdfSignatures.h"

#include <QList>
#include <QString>

namespace commands {

struct PdfSignatureCheck {
    certservice::PdfSignatureFound found;
    bool verified = false;  // the signature and its timestamp check over its bytes
    QString failure;        // why not (found.problem, or the check's failure)
    SignerChain chain;      // when verified
};

struct VerifyPdfResult {
    QList<PdfSignatureCheck> signatures;  // in the order they were made
    // Every signature verified, every chain trusted, and nothing but later
    // signatures changed after each.
    bool allGood = false;
};

// Reads the PDF under its lock and checks every signature through
// interaction.RunWork ("Verificando as assinaturas de "X"…"). A PDF with no
// signature throws CheckFailure (NotSigned); one that cannot be read, the
// service's CertServiceError.
VerifyPdfResult VerifyPdf(const QString& document, Interaction& interaction);

// "o documento foi alterado depois desta assinatura" and its kin.
QString ChangesText(certservice::PdfChangesAfter changes);

}  // namespace commands
