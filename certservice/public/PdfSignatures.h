#pragma once

// PDF signatures (PAdES): signing a PDF with an incremental update that
// carries a detached CAdES signature over the whole file but the signature
// itself, and finding every signature a PDF holds with what it covers.

#include "CertService.h"
#include "ContentString.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

namespace certservice {

struct PdfSigningOptions {
    // An empty signature field of the document to sign in; empty: a new,
    // invisible field on the last page.
    QString fieldName;
};

struct PdfSignatureMade {
    QString fieldName;  // the field signed
    qint64 size = 0;    // bytes written
};

// Signs document (a PDF, read in chunks where it is in a file) and writes
// the document with its new signature to outputFile, whole or not at all:
// the earlier bytes unchanged, the update after them. The signer's
// certificates, its options and its time-stamp servers are those of
// ISignedData::Sign; its attributes are not used (a PDF signature carries
// no signing-time attribute: its time is the dictionary's /M, or the
// timestamp's). Throws CertServiceError: an encrypted or damaged PDF, a
// certified one that allows no more signatures, a field that is not an
// empty signature field, or what signing a document throws.
PdfSignatureMade SignPdf(const ContentString& document, const std::shared_ptr<ISigner2>& signer,
                         const PdfSigningOptions& options, const QString& outputFile);

// What changed in the document after a signature's revision.
enum class PdfChangesAfter {
    None,                 // nothing: it covers the whole file
    OnlyLaterSignatures,  // later signatures, their fields and the form's flags
    Other,                // anything else: the document was changed after it
};

// One signature of a PDF as the file holds it; checking its CMS message
// over its bytes (and its signer's chain) is the caller's, as for any
// detached signature.
struct PdfSignatureFound {
    QString fieldName;
    QString subFilter;          // "ETSI.CAdES.detached", "adbe.pkcs7.detached", ...
    QDateTime time;             // /M; invalid without one
    QByteArray message;         // the CMS message in /Contents, without the padding after it
    ContentString signedBytes;  // the bytes /ByteRange covers, read from the file as they are used
    // Why this signature cannot be checked (a form that is not CMS, a byte
    // range that does not start at 0, leaves out more or less than its own
    // /Contents or does not end where a revision ends); empty when it can.
    QString problem;
    qint64 revisionEnd = 0;     // where its byte range ends
    PdfChangesAfter changesAfter = PdfChangesAfter::None;
};

// Every signed signature field of document, in the order they were made
// (by where their revisions end). Throws CertServiceError as SignPdf does
// for a file it cannot read.
std::vector<PdfSignatureFound> FindPdfSignatures(const ContentString& document);

}  // namespace certservice
