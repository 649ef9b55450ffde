#pragma once

// Co-signing: every signature of a signed message checked, then one more
// added, the message rewritten in place.

#include "Interaction.h"
#include "SigningChoice.h"
#include "UseCaseSteps.h"

#include <QString>

#include <optional>

namespace commands {

struct CoSignDocumentRequest {
    QString message;  // read, and rewritten with one more signature
    // As the user says; nullopt: as the message is (tried attached first,
    // then with its document when it turns out detached).
    std::optional<bool> attached;
    DetachedDocumentSource detachedDocument;
    SigningChoice signing;
};

struct CoSignDocumentResult {
    QString message;
    // What the new signature covers and names: the message itself when
    // attached, the document when detached.
    QString document;
    std::shared_ptr<certservice::ICertificate2> signer;
    bool attached = false;
    bool timestamped = false;
};

// Reads the message under its lock (and, when detached, the document
// detachedDocument names), refuses a certificate that may not sign, logs in
// to its token, then checks every signature and co-signs through
// interaction.RunWork ("Coassinando "X"…"); the message is replaced only
// when all of it succeeded. nullopt when detachedDocument gave none. When
// the certificate had already signed the message, interaction.Confirm asks
// first; declined, it throws CertServiceError (RefusedByPolicy).
std::optional<CoSignDocumentResult> CoSignDocument(const CoSignDocumentRequest& request, Interaction& interaction);

}  // namespace commands
