#pragma once

// The work of signing, co-signing and verifying a document, without the
// dialogs: what the window's commands hand to a worker thread and what a
// command-line tool calls directly. Failures are the service's
// CertServiceError.

#include "CertService.h"

#include <QDateTime>
#include <QList>

#include <memory>

namespace commands {

// The signed message (binary CMS) over exactly the document's bytes, with
// the document inside it or not.
certservice::TDinByteArray SignDocument(const certservice::ContentString& document,
                                        const std::shared_ptr<certservice::ISigner2>& signer,
                                        bool detached);
// The same message as a content read chunk by chunk: an attached signature
// of a document in a file is written out as it is read, never held whole.
certservice::ContentString SignedMessageOf(const certservice::ContentString& document,
                                           const std::shared_ptr<certservice::ISigner2>& signer, bool detached);

// Checks every signature of an existing message (detached: against the
// document; attached: document is not used) and gives the message with one
// more signature. Nothing is written: the caller replaces the file only when
// this returns. signedBefore, when given, is told whether the signer's
// certificate had already signed the message.
certservice::TDinByteArray CoSignDocument(const certservice::TDinByteArray& message, bool detached,
                                          const certservice::ContentString& document,
                                          const std::shared_ptr<certservice::ISigner2>& signer,
                                          bool* signedBefore = nullptr);
// The same over a message as a content: an attached message in a file is
// read, and its co-signed copy written, chunk by chunk.
certservice::ContentString CoSignedMessageOf(const certservice::ContentString& message, bool detached,
                                             const certservice::ContentString& document,
                                             const std::shared_ptr<certservice::ISigner2>& signer,
                                             bool* signedBefore = nullptr);

// One chain position whose status is not 0.
struct ChainProblem {
    int position = 0;  // 1 .. count of the chain's certificates
    int status = 0;    // TrustStatus flags, as the chain gives them
    std::shared_ptr<certservice::ICertificate2> certificate;
};

// The chain of one signer of a verified message.
struct SignerChain {
    std::shared_ptr<certservice::ICertificate2> signer;
    bool trusted = false;           // the chain's Build returned true
    QList<ChainProblem> problems;   // empty when trusted
    // The signature's timestamp; nullptr without one. When it is trusted
    // and inside the certificate's validity, the chain was judged at its
    // time.
    std::shared_ptr<certservice::ISignatureTimestamp> timestamp;
    // The signing time the signer wrote (signed, but the signer's own
    // word, unlike a timestamp); invalid when it wrote none.
    QDateTime signingTime;
};

// Checks every signature and timestamp first (verify flag 0: signatures
// only); a bad one throws the service's error and no chain is built. Then
// builds the chain of every signer, in the message's order.
QList<SignerChain> VerifyDocumentSignatures(const certservice::TDinByteArray& message, bool detached,
                                            const certservice::ContentString& document);
// The same for a message in a file, read in chunks.
QList<SignerChain> VerifyDocumentSignatures(const certservice::ContentString& message, bool detached,
                                            const certservice::ContentString& document);

// A verified message: its signers' chains, and the document an attached
// one carries (of a message in a file, a range of that file, not read:
// written out chunk by chunk).
struct VerifiedMessage {
    QList<SignerChain> chains;
    certservice::ContentString content;
};
VerifiedMessage VerifyMessageWithContent(const certservice::ContentString& message, bool detached,
                                         const certservice::ContentString& document);

}  // namespace commands
