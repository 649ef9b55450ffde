#pragma once

// PDF signatures (PAdES): signing a PDF with an incremental update that
// carries a detached CAdES signature over the whole file but the signature
// itself, and verifying every signature a PDF holds.

#include "CertService.h"
#include "ContentString.h"

#include <QString>

#include <memory>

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

}  // namespace certservice
