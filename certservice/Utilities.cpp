#include "Utilities.h"

namespace certservice {

QString Utilities::BinaryToHex(const BinaryString& data) const {
    return QString::fromLatin1(data.toHex().toUpper());
}

BinaryString Utilities::ByteArrayToBinaryString(const ByteArrayVariant& bytes) const {
    return bytes;
}

ByteArrayVariant Utilities::BinaryStringToByteArray(const BinaryString& data) const {
    return data;
}

}  // namespace certservice
