#pragma once

// Verifying a signed message: every signature and timestamp, then every
// signer's chain; the document an attached message carries written out on
// request, only when all of them pass.

#include "DocumentSignatures.h"
#include "Interaction.h"
#include "UseCaseSteps.h"

#include <QString>

#include <optional>

namespace commands {

struct VerifyDocumentRequest {
    QString message;
    // As the user says; nullopt: as the message is (read as attached first,
    // then with its document when it turns out detached).
    std::optional<bool> attached;
    DetachedDocumentSource detachedDocument;
    // Where the content of an attached message goes; empty: nowhere.
    QString contentOutput;
};

struct VerifyDocumentResult {
    bool attached = false;
    QList<SignerChain> chains;   // in the message's order
    bool trusted = false;        // every chain is
    QString contentWritten;      // the file written, empty when none was
};

// Why a detached message has no content to write out.
inline const QString kNoContentToWrite = QStringLiteral(
    "--out e --out-dir gravam o conteúdo de uma assinatura atachada; uma assinatura destacada não o contém "
    "(o documento é o arquivo que ela cobre).");

// The suffixes an attached signature's content loses in the tool: ours
// (.p7s) and the usual one (.p7m).
inline const QStringList kSignedMessageSuffixes{QStringLiteral(".p7s"), QStringLiteral(".p7m")};

// Refuses a content output that is the message, reads the message (and the
// document of a detached one) under its lock, then verifies through
// interaction.RunWork ("Verificando a assinatura de "X"…"). A signature or
// timestamp that does not check, or a message that is not one, throws
// CheckFailure; a detached message asked for its content throws
// CertServiceError (UnsupportedChoice, kNoContentToWrite). nullopt when
// detachedDocument gave none.
std::optional<VerifyDocumentResult> VerifyDocument(const VerifyDocumentRequest& request, Interaction& interaction);

}  // namespace commands
