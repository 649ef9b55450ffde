#pragma once

// The digest of a file's exact bytes.

#include "Interaction.h"

#include <QString>

namespace commands {

struct HashFileRequest {
    QString file;
    int algorithm = 0;  // the service's HashAlgorithm value
};

struct HashFileResult {
    QString digest;  // lower-case hexadecimal, as sha256sum prints it
};

// Reads the file under its lock and digests it where it is, through
// interaction.RunWork ("Calculando o hash de "X"…").
HashFileResult HashFile(const HashFileRequest& request, Interaction& interaction);

}  // namespace commands
