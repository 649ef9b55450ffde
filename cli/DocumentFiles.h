#pragma once

// The files of the document commands: a document read whole under its
// lock, and the document that a detached signature covers.

#include "CertServiceError.h"
#include "ContentString.h"

#include <QString>

namespace cli {

struct Arguments;

certservice::ContentString ReadDocument(const QString& fileName);

// Whether the service refused a message for being detached when it was
// read as attached: the tool then tries it again with its document.
bool IsDetachedRefusal(const certservice::CertServiceError& error);

// The document of a detached signature: --document when given, else the
// message's name without ".p7s" (contrato.pdf.p7s covers contrato.pdf).
// Throws InputFailure (a file that cannot be read) when neither names one.
QString DetachedDocumentFor(const QString& message, const Arguments& arguments);

}  // namespace cli
