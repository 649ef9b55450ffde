#pragma once

// The text form of encrypted messages and envelopes. Encrypt writes DER as
// Base64 in 64-character lines ending in CR LF; Decrypt reads that, any other
// line layout of Base64, PEM armour ("-----BEGIN CMS-----", as openssl
// writes it) or the DER itself.

#include "CertService.h"

namespace certservice::cms {

// The message in the caller's encoding: Base64 text, or Binary (the DER),
// with no copy of the text beyond the one returned.
ContentString EncodeMessage(const QByteArray& der, int encoding);

// The DER of a message given as text or DER; throws CertServiceError when
// the text is not Base64.
QByteArray DecodeMessage(const ContentString& message);

}  // namespace certservice::cms
