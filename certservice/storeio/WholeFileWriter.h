#pragma once

// How the service writes the files it is asked to save: whole or not at all,
// through a temporary file renamed over the target.

#include <QByteArrayView>
#include <QString>

#include <vector>

namespace certservice::storeio {

enum class FileAccess {
    // A new file gets the usual permissions; an existing one keeps its own.
    Usual,
    // Holds a private key: 0600 from before the first byte is written,
    // whatever the file had before.
    OwnerOnly,
};

// Throws CertServiceError naming the file; the old contents survive a
// failure.
void WriteWholeFile(const QString& fileName, QByteArrayView bytes, FileAccess access);
// The same for a file made of pieces (a signed image: its original bytes
// around the new signature), written in order without joining them first.
void WriteWholeFile(const QString& fileName, const std::vector<QByteArrayView>& pieces, FileAccess access);

}  // namespace certservice::storeio
