#pragma once

// A PFX names its own iteration counts, for its MAC and for each encrypted
// part and key, and each derivation pays its count before a wrong password
// can show: a crafted file asking 2³¹−1 rounds would hold an import for
// minutes. Counts beyond the bound the password messages have are refused
// before the derivation that would pay them.

#include <QString>

#include <openssl/pkcs12.h>
#include <openssl/x509.h>

namespace certservice::storeio {

// What a PFX shows before any password: the MAC's count, the algorithm of
// every encrypted part and of every key kept in a part that is not
// encrypted. Throws CertServiceError naming the file.
void RefuseCostlyPkcs12(const PKCS12* p12, const QString& fileName);

// One password-based encryption (a PKCS #12 or PKCS #5 PBE, or PBES2 with
// PBKDF2 or scrypt): throws CertServiceError naming the file when it asks
// for more than the bound. Algorithms of other kinds pass: OpenSSL derives
// nothing for them.
void RefuseCostlyPbe(const X509_ALGOR* algorithm, const QString& fileName);

}  // namespace certservice::storeio
