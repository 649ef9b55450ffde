#pragma once

// Checking every signature of a SignedData message, and the signer objects
// that describe it.
//
// CMS_verify is not used: it cannot say which signer failed and why, and it
// leaves the required attributes unchecked. Each SignerInfo is checked here
// with the same OpenSSL calls: its certificate (from the message, else from
// the stores), its signed attributes, the signature over them, the
// certificate they name (CAdES-BES), and the document's digest.

#include "OpenSslPtr.h"
#include "Signer.h"

#include <QByteArray>

#include <vector>

namespace certservice {

// A message with no SignerInfo (a certificate bundle) has nothing to check.
void RequireSignatures(CMS_ContentInfo* message);

// Throws CertServiceError naming the first signer that fails. For a detached
// message, document is its content, digested chunk by chunk as it is read;
// for an attached one, nullptr.
void CheckSignatures(CMS_ContentInfo* message, const ContentString* document);

// One Signer per SignerInfo, in the message's order, after CheckSignatures
// has found every certificate: its Certificate() is the signer's
// certificate, which also keeps the message's certificates for its chain;
// its AuthenticatedAttributes hold the signing time and document name found,
// its Timestamp() the signature's timestamp, checked (a wrong one throws).
std::vector<std::shared_ptr<Signer>> DescribeSigners(CMS_ContentInfo* message);

}  // namespace certservice
