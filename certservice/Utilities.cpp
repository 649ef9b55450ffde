/*
 * Converts bytes to upper-case hexadecimal and passes binary data through unchanged, both forms
 * being the same type here.
 */
#include "Utilities.h"

namespace certservice {

QString Utilities::BinaryToHex(const TDinByteArray& data) const {
    return QString::fromLatin1(data.toHex().toUpper());
}

TDinByteArray Utilities::ByteArrayToBinaryString(const TDinByteArray& bytes) const {
    return bytes;
}

TDinByteArray Utilities::BinaryStringToByteArray(const TDinByteArray& data) const {
    return data;
}

}  // namespace certservice
