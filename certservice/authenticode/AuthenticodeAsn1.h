#pragma once

// The Authenticode structures OpenSSL does not know, declared with its ASN.1
// templates (AuthenticodeAsn1.cpp), and the few values built from them.

#include "OpenSslPtr.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace certservice::authenticode {

// Object identifiers of the code-signing content and attributes.
namespace Oid {
inline constexpr char kIndirectData[] = "1.3.6.1.4.1.311.2.1.4";
inline constexpr char kStatementType[] = "1.3.6.1.4.1.311.2.1.11";
inline constexpr char kOpusInfo[] = "1.3.6.1.4.1.311.2.1.12";
inline constexpr char kPeImageData[] = "1.3.6.1.4.1.311.2.1.15";
inline constexpr char kIndividualCodeSigning[] = "1.3.6.1.4.1.311.2.1.21";
inline constexpr char kCabinetData[] = "1.3.6.1.4.1.311.2.1.25";
inline constexpr char kSipInfo[] = "1.3.6.1.4.1.311.2.1.30";
inline constexpr char kCertificateTrustList[] = "1.3.6.1.4.1.311.10.1";
inline constexpr char kContentHints[] = "1.2.840.113549.1.9.16.2.4";
// The RFC 3161 timestamp Windows reads as an unsigned attribute.
inline constexpr char kRfc3161Timestamp[] = "1.3.6.1.4.1.311.3.3.1";
}  // namespace Oid

// What an indirect data content says the file is: a type and the DER of its
// value (SpcAttributeTypeAndOptionalValue).
struct DataObject {
    const char* type;
    QByteArray valueDer;
};

// The values each kind puts beside its digest.
QByteArray PeImageDataDer();   // SpcPeImageData: no flags, the obsolete file link
QByteArray CabinetDataDer();   // SpcLink: the obsolete file link
QByteArray ScriptSipInfoDer(); // SpcSipInfo of the script interface

// SpcIndirectDataContent over a SHA-256 digest.
QByteArray IndirectDataDer(const DataObject& data, const QByteArray& sha256Digest);

struct IndirectDigest {
    int digestNid = 0;
    QByteArray digest;
    QByteArray dataType;  // dotted
};
// Reads an SpcIndirectDataContent; false when the DER is not one.
bool ReadIndirectData(QByteArrayView der, IndirectDigest& out);

// SpcSpOpusInfo with the program name (as BMPString) and the "more info" URL;
// either may be empty and is then left out.
QByteArray OpusInfoDer(const QString& programName, const QString& url);

// SEQUENCE OF OBJECT IDENTIFIER: individual code signing.
QByteArray StatementTypeDer();


// The dotted form of an OID.
QByteArray DottedOid(const ASN1_OBJECT* object);

// The length of the DER element at the start of bytes (tag, length and
// value); 0 when the bytes do not hold one whole element.
qsizetype DerElementLength(QByteArrayView bytes);

}  // namespace certservice::authenticode
