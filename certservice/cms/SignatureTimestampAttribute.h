#pragma once

// CAdES-T: the RFC 3161 token over a SignerInfo's signature value, in its
// unsigned attribute signature-time-stamp (id-aa-signatureTimeStampToken,
// RFC 3161 appendix A, RFC 5126 6.1.1). Unsigned, so adding it leaves the
// signature and every other signer as they were.

#include <QStringList>

#include <openssl/cms.h>

namespace certservice {

class Signer;

// Asks the servers in turn for a timestamp of the signature and adds the
// first good token; nothing at all (no network) when servers is empty.
// Throws CertServiceError naming each server and why when none gives one;
// the SignerInfo has no timestamp then.
void AddSignatureTimestamp(CMS_SignerInfo* signerInfo, const QStringList& servers);

// The SignerInfo last added to a message (CMS_add1_signer appends).
CMS_SignerInfo* LastSignerInfo(CMS_ContentInfo* message);

// Reads a verified SignerInfo's timestamp, if it has one, into the signer
// that describes it, and dates the signer's certificate by it (Chain judges
// it at that time). Throws CertServiceError naming the signer when the
// timestamp is there but damaged or not of this signature.
void DescribeSignatureTimestamp(CMS_SignerInfo* signerInfo, Signer& signer, const QString& signerName);

}  // namespace certservice
