/*
 * Turns a certificate's key usage extension into a read-only snapshot. ReadKeyUsage finds the
 * extension, copies its bits into an array and returns an object whose getters read only that
 * array and two flags. Nothing points back into the certificate, so the result may outlive it. An
 * absent extension and an undecodable one both leave the bits false; IsPresent tells them apart.
 */
#include "KeyUsageInfo.h"

#include "OpenSslPtr.h"

#include <array>

namespace certservice {

namespace {

// Bit positions of RFC 5280's KeyUsage.
enum KeyUsageBit {
    // These values index both the bits_ array and the ASN.1 bit string, so their order is fixed;
    // kBitCount comes out as 9 and sizes the array.
    kDigitalSignature = 0,
    kNonRepudiation,
    kKeyEncipherment,
    kDataEncipherment,
    kKeyAgreement,
    kKeyCertSign,
    kCrlSign,
    kEncipherOnly,
    kDecipherOnly,
    kBitCount
};

class KeyUsageInfo final : public IKeyUsage {
public:
    KeyUsageInfo(bool present, bool critical, std::array<bool, kBitCount> bits)
        : present_(present), critical_(critical), bits_(bits) {}

    bool IsPresent() const override { return present_; }
    bool IsCritical() const override { return critical_; }
    bool IsDigitalSignatureEnabled() const override { return bits_[kDigitalSignature]; }
    bool IsNonRepudiationEnabled() const override { return bits_[kNonRepudiation]; }
    bool IsKeyEnciphermentEnabled() const override { return bits_[kKeyEncipherment]; }
    bool IsDataEnciphermentEnabled() const override { return bits_[kDataEncipherment]; }
    bool IsKeyAgreementEnabled() const override { return bits_[kKeyAgreement]; }
    bool IsKeyCertSignEnabled() const override { return bits_[kKeyCertSign]; }
    bool IsCRLSignEnabled() const override { return bits_[kCrlSign]; }
    bool IsEncipherOnlyEnabled() const override { return bits_[kEncipherOnly]; }
    bool IsDecipherOnlyEnabled() const override { return bits_[kDecipherOnly]; }

private:
    bool present_;
    bool critical_;
    std::array<bool, kBitCount> bits_;
};

}  // namespace

std::shared_ptr<IKeyUsage> ReadKeyUsage(const X509* certificate) {
    std::array<bool, kBitCount> bits{};
    const int index = X509_get_ext_by_NID(certificate, NID_key_usage, -1);
    if (index < 0) {
        return std::make_shared<KeyUsageInfo>(false, false, bits);
    }
    const bool critical = X509_EXTENSION_get_critical(X509_get_ext(certificate, index)) != 0;
    // A damaged extension is present with no usage set, which is how a
    // verifier treats it too: the key may be used for nothing.
    const Asn1BitStringPtr usage(static_cast<ASN1_BIT_STRING*>(
        X509_get_ext_d2i(certificate, NID_key_usage, nullptr, nullptr)));
    // A null usage skips the loop and leaves the bits false, which also happens when the extension
    // occurs twice. Bits beyond the end of a short string read as 0.
    for (int bit = 0; usage && bit < kBitCount; ++bit) {
        bits[static_cast<size_t>(bit)] = ASN1_BIT_STRING_get_bit(usage.get(), bit) == 1;
    }
    return std::make_shared<KeyUsageInfo>(true, critical, bits);
}

}  // namespace certservice
