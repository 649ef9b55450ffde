#pragma once

// Opening an envelope read from its file chunk by chunk: the Base64 text
// (or PEM, or the bytes) decoded on the way, the fields before the
// encrypted content parsed into a message without it, and the encrypted
// content then decrypted as it is read, straight into the output. Neither
// the message nor its content is ever held whole. An AuthEnvelopedData
// (AES-GCM) is read twice: first past its content to its tag, which the
// decryption needs from the start and checks at the end.

#include "ContentString.h"
#include "cms/ByteArrayBio.h"
#include "cms/Envelope.h"

namespace certservice::cms {

// Decrypts the envelope in message into write. false, with nothing
// written, when the message is laid out in a way this reader does not
// follow (then OpenEnvelope reads it whole). Throws CertServiceError as
// OpenEnvelope does; a failure after some output has been written throws
// too, so the caller's file is never kept.
bool OpenEnvelopeStreamed(const ContentString& message, const QString& notEnvelope,
                          const OpenContentKey& openContentKey, const Sink& write);

// Who opens the encrypted message, from its first fields only (its
// content is never read): the holder of a certificate's key (an envelope),
// a password (a password-encrypted message), or neither (no EnvelopedData
// or AuthEnvelopedData, in DER, PEM or Base64). Never throws.
enum class EncryptedFor { None, Certificate, Password };
EncryptedFor KindOfEncryptedMessage(const ContentString& message);

}  // namespace certservice::cms
