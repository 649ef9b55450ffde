#pragma once

// What a document changed after an earlier revision: each object whose
// entry in the cross-reference differs from that revision's is compared
// with its earlier self. Signing later may add signature fields to pages'
// annotations and to the form, fill empty signature fields and set the
// form's flags; any other change (a page's content, a new annotation of
// another kind, a new page) is a change of the document.

#include "PdfFile.h"
#include "PdfSignatures.h"

namespace certservice::pdf {

PdfChangesAfter ChangesSince(PdfFile& now, qint64 revisionEnd);

}  // namespace certservice::pdf
