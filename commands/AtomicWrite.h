#pragma once

// Writing a whole file so that it is replaced at once or not at all.

#include <QByteArrayView>
#include <QString>

namespace commands {

// Writes the bytes to a temporary file in the same folder (QSaveFile) and
// renames it over fileName only when all are on disk: a failure leaves the
// old file as it was, and a shorter content replaces a longer one whole. An
// existing file keeps its permissions. A folder, device or pipe of that name
// is refused rather than replaced. Throws CertServiceError with a Portuguese
// message naming the file and the system's reason.
void WriteFileAtomically(const QString& fileName, QByteArrayView bytes);

}  // namespace commands
