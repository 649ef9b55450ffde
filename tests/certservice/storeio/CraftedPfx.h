#pragma once

// PFX files that ask for costly key derivations, made with OpenSSL's API
// without paying for them: the parameters of the costly part are written,
// never derived (its ciphertext is filler), and every other part is sound,
// encrypted and MAC'd under small counts with the given password. A reader
// that derives before it looks at the counts would be held for minutes.

#include "OpenSslPtr.h"
#include "TestPki.h"

#include <QByteArray>

#include <openssl/bn.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

namespace craftedpfx {

using namespace certservice;

enum class Costly {
    Mac,                  // the MAC's iteration count: 2³¹−1
    MacBeyond64Bits,      // the MAC's count: 2⁷⁰
    CertificatePart,      // the encrypted part's PBKDF2 (PBES2): 2³¹−1
    KeyInPlainPart,       // a key's PBKDF2, in a part that is not encrypted: 2³¹−1
    KeyInEncryptedPart,   // a key's PBKDF2, inside the encrypted part: 2³¹−1
    LegacyKey,            // a key's PKCS #12 PBE (3DES): 2³¹−1
    ScryptKey,            // a key's scrypt: N 2¹⁴, r 8, p 2¹² (work 2²⁹, memory within OpenSSL's bound)
    ManyKeysInPlainPart,      // twenty more keys' PBKDF2, each at the bound of one: 10,000,000
    ManyKeysInEncryptedPart,  // the same, inside the encrypted part
};

constexpr int kHuge = 2147483647;
constexpr int kSmall = 2048;
constexpr int kAtTheBound = 10000000;
constexpr int kManyKeys = 20;

inline X509_ALGOR* CostlyAlgorithm(Costly costly) {
    switch (costly) {
    case Costly::LegacyKey:
        return PKCS5_pbe_set(NID_pbe_WithSHA1And3_Key_TripleDES_CBC, kHuge, nullptr, 0);
    case Costly::ScryptKey:
        return PKCS5_pbe2_set_scrypt(EVP_aes_256_cbc(), nullptr, 0, nullptr, 1 << 14, 8, 1 << 12);
    case Costly::ManyKeysInPlainPart:
    case Costly::ManyKeysInEncryptedPart:
        return PKCS5_pbe2_set_iv(EVP_aes_256_cbc(), kAtTheBound, nullptr, 0, nullptr, NID_hmacWithSHA256);
    default:
        return PKCS5_pbe2_set_iv(EVP_aes_256_cbc(), kHuge, nullptr, 0, nullptr, NID_hmacWithSHA256);
    }
}

// A shrouded key bag whose encryption is never performed.
inline PKCS12_SAFEBAG* CostlyKeyBag(Costly costly) {
    X509_SIG* sig = X509_SIG_new();
    X509_ALGOR* algorithm = nullptr;
    ASN1_OCTET_STRING* encrypted = nullptr;
    X509_SIG_getm(sig, &algorithm, &encrypted);
    const OpenSslPtr<X509_ALGOR, X509_ALGOR_free> costlyAlgorithm(CostlyAlgorithm(costly));
    X509_ALGOR_copy(algorithm, costlyAlgorithm.get());
    ASN1_OCTET_STRING_set(encrypted, reinterpret_cast<const unsigned char*>(QByteArray(64, 'x').constData()), 64);
    return PKCS12_SAFEBAG_create0_pkcs8(sig);
}

// An encrypted part whose encryption is never performed.
inline PKCS7* CostlyEncryptedPart() {
    PKCS7* part = PKCS7_new();
    PKCS7_set_type(part, NID_pkcs7_encrypted);
    PKCS7_ENC_CONTENT* content = part->d.encrypted->enc_data;
    const OpenSslPtr<X509_ALGOR, X509_ALGOR_free> costlyAlgorithm(CostlyAlgorithm(Costly::CertificatePart));
    X509_ALGOR_copy(content->algorithm, costlyAlgorithm.get());
    content->enc_data = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(content->enc_data, reinterpret_cast<const unsigned char*>(QByteArray(64, 'x').constData()),
                          64);
    return part;
}

// The signer's certificate and key of `signer`, one count costly.
inline QByteArray CraftedPfx(const testpki::Issued& signer, Costly costly, const char* password) {
    const auto* cursor = reinterpret_cast<const unsigned char*>(signer.certificateDer.constData());
    const X509Ptr certificate(d2i_X509(nullptr, &cursor, signer.certificateDer.size()));
    cursor = reinterpret_cast<const unsigned char*>(signer.privateKeyDer.constData());
    const EvpPkeyPtr key(d2i_AutoPrivateKey(nullptr, &cursor, signer.privateKeyDer.size()));

    STACK_OF(PKCS12_SAFEBAG)* certificateBags = nullptr;
    PKCS12_add_cert(&certificateBags, certificate.get());
    const SafeBagStackPtr encryptedBags(certificateBags);
    const SafeBagStackPtr plainBags(sk_PKCS12_SAFEBAG_new_null());
    const bool costlyKey = costly == Costly::KeyInPlainPart || costly == Costly::KeyInEncryptedPart ||
                           costly == Costly::LegacyKey || costly == Costly::ScryptKey;
    PKCS12_SAFEBAG* keyBag =
        costlyKey ? CostlyKeyBag(costly)
                  : PKCS12_SAFEBAG_create_pkcs8_encrypt(NID_aes_256_cbc, password, -1, nullptr, 0, kSmall,
                                                        OpenSslPtr<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>(
                                                            EVP_PKEY2PKCS8(key.get()))
                                                            .get());
    sk_PKCS12_SAFEBAG_push(costly == Costly::KeyInEncryptedPart ? encryptedBags.get() : plainBags.get(), keyBag);
    if (costly == Costly::ManyKeysInPlainPart || costly == Costly::ManyKeysInEncryptedPart) {
        for (int i = 0; i < kManyKeys; ++i) {
            sk_PKCS12_SAFEBAG_push(costly == Costly::ManyKeysInEncryptedPart ? encryptedBags.get() : plainBags.get(),
                                   CostlyKeyBag(costly));
        }
    }

    const Pkcs7StackPtr parts(sk_PKCS7_new_null());
    sk_PKCS7_push(parts.get(), costly == Costly::CertificatePart
                                   ? CostlyEncryptedPart()
                                   : PKCS12_pack_p7encdata(NID_aes_256_cbc, password, -1, nullptr, 0, kSmall,
                                                           encryptedBags.get()));
    if (sk_PKCS12_SAFEBAG_num(plainBags.get()) > 0) {
        sk_PKCS7_push(parts.get(), PKCS12_pack_p7data(plainBags.get()));
    }
    const Pkcs12Ptr p12(PKCS12_init(NID_pkcs7_data));
    PKCS12_pack_authsafes(p12.get(), parts.get());
    if (costly == Costly::Mac || costly == Costly::MacBeyond64Bits) {
        // Set up, never computed: the MAC value stays empty.
        PKCS12_setup_mac(p12.get(), costly == Costly::Mac ? kHuge : 2, nullptr, 0, EVP_sha256());
        if (costly == Costly::MacBeyond64Bits) {
            const ASN1_INTEGER* count = nullptr;
            PKCS12_get0_mac(nullptr, nullptr, nullptr, &count, p12.get());
            const BignumPtr big(BN_new());
            BN_set_bit(big.get(), 70);
            BN_to_ASN1_INTEGER(big.get(), const_cast<ASN1_INTEGER*>(count));
        }
    } else {
        PKCS12_set_mac(p12.get(), password, -1, nullptr, 0, kSmall, EVP_sha256());
    }
    unsigned char* der = nullptr;
    const int length = i2d_PKCS12(p12.get(), &der);
    const OpenSslBufferPtr<unsigned char> owned(der);
    return length > 0 ? QByteArray(reinterpret_cast<const char*>(der), length) : QByteArray();
}

}  // namespace craftedpfx
