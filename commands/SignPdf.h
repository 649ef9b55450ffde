#pragma once

// Signing a PDF (PAdES): the signature inside the document, appended as an
// incremental update, written to a new file beside it.

#include "Interaction.h"
#include "SigningChoice.h"

#include <QString>

namespace commands {

// What the tool adds to a PDF's name for its signed copy: contrato.pdf →
// contrato-assinado.pdf.
inline const QString kSignedPdfSuffix = QStringLiteral("-assinado");

struct SignPdfRequest {
    QString document;   // the PDF signed, never replaced
    QString output;     // the signed copy
    QString fieldName;  // an empty signature field of the document; empty: a new one
    SigningChoice signing;
};

struct SignPdfResult {
    QString output;
    QString fieldName;
    std::shared_ptr<certservice::ICertificate2> signer;
    bool timestamped = false;
};

// Refuses an output that is the document, reads the document under its
// lock, refuses a certificate that may not sign, logs in to its token, then
// signs and writes through interaction.RunWork ("Assinando "X"…"): nothing
// is left when the work fails or is cancelled. Failures are the service's
// CertServiceError.
SignPdfResult SignPdf(const SignPdfRequest& request, Interaction& interaction);

}  // namespace commands
