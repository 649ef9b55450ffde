#pragma once

// A write-only BIO that appends to a QByteArray, so CMS writes a decrypted
// content straight into the buffer the caller keeps, with no second copy.

#include "OpenSslPtr.h"

#include <QByteArray>

namespace certservice::cms {

// The BIO appends to *target, which must outlive it.
BioPtr AppendingBio(QByteArray* target);

}  // namespace certservice::cms
