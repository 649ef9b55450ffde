#pragma once

// The ESS content-hints attribute (RFC 2634, id-aa-contentHint):
//   ContentHints ::= SEQUENCE {
//       contentDescription UTF8String (SIZE (1..MAX)) OPTIONAL,
//       contentType ContentType }
// The document's file name travels as its contentDescription.

#include <QByteArray>
#include <QString>

#include <openssl/asn1.h>

#include <optional>

namespace certservice {

// The DER of a ContentHints with this description (not empty) and the
// content type of the signed content.
QByteArray EncodeContentHints(const QString& description, const ASN1_OBJECT* contentType);

// The description of a DER ContentHints; nullopt when the bytes are not one
// or it has no description.
std::optional<QString> ContentHintsDescription(const QByteArray& der);

}  // namespace certservice
