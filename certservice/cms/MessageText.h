#pragma once

// The text form of encrypted messages and envelopes, as Decrypt reads it:
// the Base64 in 64-character CR LF lines that Encrypt writes (MakeEnvelope,
// Envelope.h), any other line layout of Base64, PEM armour ("-----BEGIN
// CMS-----", as openssl writes it) or the message's bytes themselves.

#include "CertService.h"

namespace certservice::cms {

// The DER of a message given as text or DER; throws CertServiceError when
// the text is not Base64. The text is let go once decoded.
QByteArray DecodeMessage(ContentString message);

}  // namespace certservice::cms
