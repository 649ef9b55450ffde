#pragma once

// A write-only BIO that appends to a QByteArray, so CMS writes a decrypted
// content straight into the buffer the caller keeps, with no second copy.

#include "OpenSslPtr.h"

#include <QByteArray>

namespace certservice::cms {

// The BIO appends to *target, which must outlive it.
BioPtr AppendingBio(QByteArray* target);

// A write-only BIO that appends the Base64 of what is written to *target, in
// lines of 64 characters each ending in CR LF, so that a message streamed
// into it is never held in a binary form beside its text. The last, shorter
// line is written by FinishBase64Lines, once everything else is.
BioPtr Base64LinesBio(QByteArray* target);
void FinishBase64Lines(BIO* bio);

}  // namespace certservice::cms
