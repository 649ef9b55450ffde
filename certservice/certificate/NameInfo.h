#pragma once

// The single names of GetInfo, read from one side of a certificate: its
// subject (subject name and subject alternative name) or its issuer (issuer
// name and issuer alternative name).

#include <QString>

#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace certservice {

struct NameSide {
    const X509_NAME* name = nullptr;
    const GENERAL_NAMES* alternativeNames = nullptr;  // may be null
};

// CN, else OU, else O, else the e-mail name, else the most specific attribute
// of any kind; empty when the name is empty.
QString SimpleName(const NameSide& side);
// The first rfc822Name of the alternative names, else the emailAddress attribute.
QString EmailName(const NameSide& side);
// The first user principal name (otherName 1.3.6.1.4.1.311.20.2.3).
QString UpnName(const NameSide& side);
// The first dNSName of the alternative names, else the CN.
QString DnsName(const NameSide& side);

}  // namespace certservice
