// Feeds arbitrary bytes to the serialized store reader. What it accepts must
// write back and read again to the same certificates; anything else must be
// a service error, never a read past the end.

#include "CertServiceError.h"
#include "storeio/SerializedStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace certservice;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QList<QByteArray> certificates;
    try {
        certificates = storeio::ReadSerializedStore(bytes, QStringLiteral("fuzz"));
    } catch (const CertServiceError&) {
        return 0;
    }
    std::vector<storeio::SerializedEntry> entries;
    for (const QByteArray& der : certificates) {
        entries.push_back({der, {}});
    }
    if (storeio::ReadSerializedStore(storeio::WriteSerializedStore(entries), QStringLiteral("fuzz")) != certificates) {
        std::abort();
    }
    return 0;
}
