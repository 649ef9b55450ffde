#include "PrivateKey.h"

#include "StoredKeys.h"

namespace certservice::keys {

std::unique_ptr<PrivateKey> FindPrivateKey(const Certificate& certificate) {
    static const StoredKeys stored;
    static const KeySource* const sources[] = {&stored};
    for (const KeySource* source : sources) {
        if (std::unique_ptr<PrivateKey> key = source->KeyFor(certificate)) {
            return key;
        }
    }
    return nullptr;
}

}  // namespace certservice::keys
