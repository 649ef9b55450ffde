#pragma once

#include "CertService.h"

namespace certservice {

// Raw bytes in the encoding a caller asks for: Binary gives them as they are,
// Base64 gives the text's bytes in 64-character lines, each ending in CR LF.
// Any other encoding fails.
TDinByteArray InEncoding(const QByteArray& bytes, int encoding);

}  // namespace certservice
