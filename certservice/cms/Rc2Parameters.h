#pragma once

// RC2-CBCParameter (RFC 2268, section 6): SEQUENCE { rc2ParameterVersion
// INTEGER, iv OCTET STRING (8) }. The version encodes the effective key bits
// through the RFC's table; OpenSSL maps only 40 (160), 64 (120) and 128 (58),
// so the 56-bit form is written and read here.

#include <openssl/asn1.h>

#include <array>

namespace certservice::cms {

// RFC 2268's encoding of 56 effective key bits (table entry 0x38 = 0x34).
constexpr long kRc2Version56Bits = 52;
constexpr int kRc2IvLength = 8;

// Writes the parameter; false when OpenSSL cannot allocate it.
bool WriteRc2Parameters(ASN1_TYPE* type, long version, const unsigned char (&iv)[kRc2IvLength]);
// Reads the parameter; false unless it is a well-formed one with that version.
bool ReadRc2Parameters(const ASN1_TYPE* type, long expectedVersion, unsigned char (&iv)[kRc2IvLength]);

}  // namespace certservice::cms
