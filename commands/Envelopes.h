#pragma once

// Envelopes: a document encrypted for one certificate's holder, and opened
// with a private key of the current user.

#include "CertService.h"
#include "MessageForm.h"

#include <memory>

namespace commands {

// The Base64 text of an envelope of the content for the one recipient,
// under the service's cipher and key length values (the service refuses a
// pair it does not accept).
certservice::ContentString EnvelopeFor(const certservice::ContentString& content,
                                       const std::shared_ptr<certservice::ICertificate2>& recipient, int algorithm,
                                       int keyLength);

// The same envelope written into target as it is made, in form (as
// WriteEncryptedWithPassword does).
void WriteEnvelope(const QString& target, const certservice::ContentString& content,
                   const std::shared_ptr<certservice::ICertificate2>& recipient, int algorithm, int keyLength,
                   MessageForm form = MessageForm::Base64);

// The content of an envelope (Base64 text, PEM or DER) addressed to a
// certificate of "My" whose private key the user holds; the envelope names
// its own cipher. An envelope moved in is let go once decoded.
certservice::ContentString OpenedEnvelope(certservice::ContentString envelope);

// The same content written into target as it is decrypted (as
// WriteDecryptedWithPassword does).
void WriteOpenedEnvelope(const QString& target, certservice::ContentString envelope);

}  // namespace commands
