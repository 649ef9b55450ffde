/*
 * Each setter runs its policy check before it stores, so a check that throws leaves the old value
 * in place.
 */
#include "cms/Algorithm.h"

#include "cms/CipherPolicy.h"

namespace certservice::cms {

void Algorithm::SetName(int name) {
    RequireKnownAlgorithm(name);
    name_ = name;
}

void Algorithm::SetKeyLength(int keyLength) {
    RequireKnownKeyLength(keyLength);
    keyLength_ = keyLength;
}

}  // namespace certservice::cms
