#pragma once

#include <QString>

#include <openssl/x509.h>

namespace certservice {

// A readable rendering of an extension's value: the common extensions in
// Portuguese, the others as OpenSSL prints them. Multi-line: one item per
// line, details indented, lines separated by CR LF (none after the last).
// One line: the items joined by ", " (by "; " when they have details). An
// extension nobody can decode is shown as a hex dump of its value, 16 bytes
// per line ("30 03 01 01 FF").
QString ExtensionText(X509_EXTENSION* extension, bool multiline);

}  // namespace certservice
