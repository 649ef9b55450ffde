#pragma once

// The conversions between the byte forms the window uses. A binary string
// and a byte-array variant are both QByteArray here, so both copies are exact.

#include "CertService.h"

namespace certservice {

class Utilities final : public IUtilities {
public:
    // Upper-case hexadecimal, two digits per byte, no separators ("0A1B").
    QString BinaryToHex(const TDinByteArray& data) const override;
    TDinByteArray ByteArrayToBinaryString(const TDinByteArray& bytes) const override;
    TDinByteArray BinaryStringToByteArray(const TDinByteArray& data) const override;
};

}  // namespace certservice
