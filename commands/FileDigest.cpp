/*
 * Digests a content with a new CoHashedData, setting the algorithm before the bytes are hashed.
 */
#include "CoreOnly.h"

#include "FileDigest.h"

using namespace certservice;

namespace commands {

QString DigestOf(const ContentString& content, int algorithm) {
    const auto hashed = CoHashedData::Create();
    hashed->SetAlgorithm(algorithm);
    hashed->Hash(content);
    return hashed->Value();
}

}  // namespace commands
