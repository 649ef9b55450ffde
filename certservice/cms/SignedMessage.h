#pragma once

// A CMS SignedData message as bytes and as OpenSSL's structure: reading one
// (DER, or the Base64 text this service writes), writing one, and reaching
// the document it carries.

#include "OpenSslPtr.h"

#include <QByteArray>

namespace certservice {

// Parses a whole signed message. Refuses bytes that are not CMS, a CMS
// message of another kind, a damaged one and bytes after its end.
CmsContentInfoPtr ParseSignedMessage(const QByteArray& message);

// Refuses, as ParseSignedMessage would, a file whose first bytes are
// neither DER (a SEQUENCE) nor text (base64, with or without PEM lines):
// a large file need not be read whole to know it is no message.
void RequireSignedMessageStart(QByteArrayView head);

// The DER of the message.
QByteArray EncodeMessage(CMS_ContentInfo* message);

// The document inside an attached message; nullptr for a detached one.
const ASN1_OCTET_STRING* EmbeddedContent(CMS_ContentInfo* message);

// The bytes of an ASN.1 string, copied.
QByteArray BytesOf(const ASN1_STRING* string);

}  // namespace certservice
