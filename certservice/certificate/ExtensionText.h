#pragma once

#include <QString>

#include <openssl/x509.h>

namespace certservice {

// A readable rendering of an extension's value. Multi-line: one item per
// line, lines separated by CR LF (none after the last). One line: the items
// joined by ", ". An extension OpenSSL cannot decode is shown as a hex dump
// of its value, 16 bytes per line ("30 03 01 01 ff").
QString ExtensionText(X509_EXTENSION* extension, bool multiline);

}  // namespace certservice
