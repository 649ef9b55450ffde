#pragma once

// How the backends read the file they sign: small reads at an offset for
// headers, and one pass through the file for what a digest covers or a
// signed file copies.

#include "SignableFormat.h"

#include <functional>

namespace certservice::authenticode {

// length bytes of file from offset, fewer where the file ends sooner (the
// caller checks what it got). A header read: the thread's chunk observer is
// not told of it, so progress stays that of the pass through the file.
QByteArray ReadAt(const ContentString& file, qint64 offset, qint64 length);

// Throws CertServiceError naming the file when it is no longer as it was
// when opened (another program wrote it since its last read).
void CheckUnchanged(const ContentString& file);

// Gives take every piece of run in order: its own bytes whole, with
// fileOffset -1, and the file's ranges in chunks, with the offset of each.
// The ranges are read by one reader from the start of the first to the end
// of the last (the gaps between them read and passed over), so the chunk
// observer sees one pass; at its end the file is checked to be as it was
// when opened. Throws CertServiceError naming a file changed meanwhile.
using RunChunk = std::function<void(QByteArrayView chunk, qint64 fileOffset)>;
void ForEachChunk(const ContentString& file, const ByteRun& run, const RunChunk& take);

// The run's bytes in one buffer, for small files and tests.
QByteArray Joined(const ContentString& file, const ByteRun& run);

}  // namespace certservice::authenticode
