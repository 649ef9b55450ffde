#pragma once

// An attached SignedData message whose document stays in its file: the
// message's DER is its encoded fields around the document's bytes, so the
// fields are made (or parsed) with an empty document and the document's
// bytes put in (or taken out) between them. The enclosing headers are
// re-encoded for the document's length, giving the DER OpenSSL itself
// would give for the whole message.

#include "ContentString.h"

#include <QByteArray>

#include <optional>

namespace certservice {

// The message whose DER is given with an empty embedded document (an
// OCTET STRING of length 0), with document in its place.
ContentString WithEmbeddedDocument(const QByteArray& derWithEmptyDocument, const ContentString& document);

struct SplitMessage {
    QByteArray withEmptyDocument;  // the DER with an empty embedded document
    ContentString document;        // the document, a range of the message
};

// The parts of an attached DER message held in a file, read without its
// document. nullopt for one laid out otherwise (detached, Base64 text, an
// indefinite length, a document in pieces): the caller reads it whole.
// Throws CertServiceError (Damaged) for a message whose lengths claim more
// than the file holds, or that ends before the file does.
std::optional<SplitMessage> SplitEmbeddedDocument(const ContentString& message);

}  // namespace certservice
