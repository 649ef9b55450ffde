#pragma once

// Signing a document: a CMS signed message of its exact bytes, the document
// inside it or not, written whole to its own file.

#include "Interaction.h"
#include "SigningChoice.h"

#include <QString>

namespace commands {

// What the tool adds to a document's name for its signature.
inline const QString kSignatureSuffix = QStringLiteral(".p7s");

struct SignDocumentRequest {
    QString document;  // the file signed
    QString output;    // the signed message's file, never the document itself
    bool attached = false;
    SigningChoice signing;
};

struct SignDocumentResult {
    QString output;
    std::shared_ptr<certservice::ICertificate2> signer;
    bool attached = false;
    bool timestamped = false;
};

// Refuses an output that is the document, reads the document under its
// lock, refuses a certificate that may not sign, logs in to its token, then
// signs and writes through interaction.RunWork ("Assinando "X"…"): the
// message is written as it is made, and nothing is left when the work
// fails or is cancelled. Failures are the service's CertServiceError.
SignDocumentResult SignDocument(const SignDocumentRequest& request, Interaction& interaction);

}  // namespace commands
