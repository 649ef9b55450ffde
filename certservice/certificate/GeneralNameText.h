#pragma once

// Alternative names and the other general names of extensions (CRL
// distribution points, authority information access, name constraints) as
// Portuguese text, in UTF-8 throughout.

#include "TextLines.h"

#include <openssl/x509v3.h>

namespace certservice {

// One line for most names ("E-mail: ana@exemplo.pt", "Nome de diretório:
// CN=Ana, O=Diretório Ção"); an ICP-Brasil identity field with several parts
// gives its heading and one indented line per part. Every otherName shows its
// OID and its value: decoded where it is text, else its DER in hex.
TextLines GeneralNameLines(const GENERAL_NAME* name);

// Every name, in order.
TextLines GeneralNamesLines(const GENERAL_NAMES* names);

// Lines headed "<heading>: <name>" when the name is one line, else the
// heading ending in ":" with the name's lines below it.
TextLines HeadedNameLines(const QString& heading, const GENERAL_NAME* name);

}  // namespace certservice
