#pragma once

// The document that a detached signature covers, as the tool finds it.

#include <QString>

namespace cli {

struct Arguments;

// The document of a detached signature: --document when given, else the
// message's name without ".p7s" (contrato.pdf.p7s covers contrato.pdf).
// Throws InputFailure (a file that cannot be read) when neither names one.
QString DetachedDocumentFor(const QString& message, const Arguments& arguments);

}  // namespace cli
