#pragma once

// Making and opening CMS EnvelopedData, shared by password encryption and
// envelopes for certificates: the content cipher from CipherPolicy, the
// recipients from the caller, and the one place that knows which library
// context a cipher needs (ShortKeyCipher.h).

#include "ContentString.h"
#include "OpenSslPtr.h"
#include "cms/ByteArrayBio.h"
#include "cms/CipherPolicy.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace certservice::cms {

// Adds the recipients to a half-made envelope; throws CertServiceError.
using AddRecipients = std::function<void(CMS_ContentInfo* envelope)>;

// An envelope of the content under the cipher, as Base64 text in lines of
// 64 characters ending in CR LF (Encoding::Base64) or as its bytes
// (Encoding::Binary), handed to write piece by piece. The content is read
// in chunks and encrypted as it is written out, so neither it nor its
// encrypted form is ever held whole (the message is BER with indefinite
// lengths, as openssl cms -stream writes it).
void MakeEnvelope(const ContentString& content, const CipherChoice& cipher, const AddRecipients& addRecipients,
                  int encoding, const Sink& write);
// The same, the message in one buffer.
QByteArray MakeEnvelope(const ContentString& content, const CipherChoice& cipher, const AddRecipients& addRecipients,
                        int encoding);

// Sets the content key of a parsed envelope from one of its recipients;
// throws CertServiceError naming why no recipient could be opened.
using OpenContentKey = std::function<void(CMS_ContentInfo* envelope)>;

// The content of the envelope in der. The parsed message goes to
// openContentKey, then its content is decrypted. A message that is neither
// EnvelopedData nor AuthEnvelopedData fails with notEnvelope. der is let go
// once parsed, so the message is not held twice while it is decrypted.
QByteArray OpenEnvelope(QByteArray der, const QString& notEnvelope, const OpenContentKey& openContentKey);

// Opens a message into content whole: a message held in memory by
// open(message, nullptr), which sets the content itself; one read from its
// file by open(message, &write), gathered piece by piece.
using OpenMessage = std::function<void(ContentString message, const std::function<void(QByteArrayView)>* write)>;
void OpenWhole(ContentString message, ContentString& content, const OpenMessage& open);

// The message for damaged or truncated input.
extern const QString kDamagedMessage;

}  // namespace certservice::cms
