#pragma once

// A PFX names its own iteration counts, for its MAC and for each encrypted
// part and key, and each derivation pays its count before a wrong password
// can show: a crafted file asking 2³¹−1 rounds would hold an import for
// minutes. Counts beyond the bound the password messages have are refused
// before the derivation that would pay them.

#include <QString>

#include <utility>

#include <openssl/pkcs12.h>
#include <openssl/x509.h>

namespace certservice::storeio {

// The derivations one PFX has asked for so far: each within its own bound,
// and all of them together within cms::kMaximumPbkdf2IterationsPerFile
// rounds (a scrypt counts its work N × r × p as rounds, about what it
// costs). Each Spend throws CertServiceError naming the file, before the
// derivation it would pay.
class DerivationBudget {
public:
    explicit DerivationBudget(QString fileName) : fileName_(std::move(fileName)) {}

    // One password-based encryption (a PKCS #12 or PKCS #5 PBE, or PBES2
    // with PBKDF2 or scrypt). Algorithms of other kinds pass: OpenSSL
    // derives nothing for them.
    void Spend(const X509_ALGOR* algorithm);
    // The MAC's iteration count.
    void SpendCount(const ASN1_INTEGER* count);
    // Every key of the bags, nested ones too: those of an encrypted part,
    // once it is open and before the first of them is decrypted.
    void SpendKeys(const STACK_OF(PKCS12_SAFEBAG) * bags);

    const QString& FileName() const { return fileName_; }

private:
    void Add(long long rounds);

    QString fileName_;
    long long spent_ = 0;
};

// What a PFX shows before any password: the MAC's count, the algorithm of
// every encrypted part and of every key kept in a part that is not
// encrypted. The keys inside an encrypted part are spent with SpendKeys.
void RefuseCostlyPkcs12(const PKCS12* p12, DerivationBudget& budget);

}  // namespace certservice::storeio
