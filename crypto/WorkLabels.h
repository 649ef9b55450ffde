#pragma once

// The progress labels of the hashing and encryption commands: what is being
// done to which file, named as the user knows it (its name, no folder).

#include <QString>

namespace worklabels {

QString Hashing(const QString& fileName);
QString Encrypting(const QString& fileName);
QString Decrypting(const QString& fileName);
QString MakingEnvelope(const QString& fileName);
QString OpeningEnvelope(const QString& fileName);

}  // namespace worklabels
