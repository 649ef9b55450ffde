#pragma once

// A write-only BIO that appends to a QByteArray, so CMS writes a decrypted
// content straight into the buffer the caller keeps, with no second copy.

#include "ContentString.h"
#include "OpenSslPtr.h"

#include <QByteArray>

#include <exception>
#include <functional>

namespace certservice::cms {

// The BIO appends to *target, which must outlive it.
BioPtr AppendingBio(QByteArray* target);

// A write-only BIO that appends the Base64 of what is written to *target, in
// lines of 64 characters each ending in CR LF, so that a message streamed
// into it is never held in a binary form beside its text. The last, shorter
// line is written by FinishBase64Lines, once everything else is.
BioPtr Base64LinesBio(QByteArray* target);
void FinishBase64Lines(BIO* bio);

// Where output goes as it is made: a file being written.
using Sink = std::function<void(QByteArrayView)>;

// A write-only BIO that hands what is written to *sink, and a Base64 lines
// one as above. A sink that throws fails the write; the exception is kept in
// *failure for the caller to throw once OpenSSL has returned. Both must
// outlive the BIO.
BioPtr SinkBio(const Sink* sink, std::exception_ptr* failure);
BioPtr Base64LinesBio(const Sink* sink, std::exception_ptr* failure);

// A read-only BIO over the chunks of *reader; a failed read (a file changed
// meanwhile) is kept in *failure as above.
BioPtr ContentSourceBio(ContentReader* reader, std::exception_ptr* failure);

}  // namespace certservice::cms
