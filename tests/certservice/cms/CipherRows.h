#pragma once

// Every cipher and key length pair the service accepts, with what openssl
// must see in the message: the content cipher's name and, for RC2, the
// parameter version (RFC 2268: 40 bits A0, 56 bits 34, 128 bits 3A).

#include "CertService.h"

#include <QList>
#include <QString>

struct CipherRow {
    const char* name;
    int algorithm;
    int keyLength;
    QString printed;
    // openssl cannot read RC2 with 56 effective bits (it maps 40, 64 and 128
    // only): those messages round-trip here alone.
    bool opensslReads = true;
};

inline QList<CipherRow> AcceptedCiphers() {
    using namespace certservice;
    namespace A = EncryptionAlgorithm;
    namespace L = KeyLength;
    return {
        {"RC2 40", A::Rc2, L::Bits40, QStringLiteral("rc2-cbc :A0")},
        {"RC2 56", A::Rc2, L::Bits56, QStringLiteral("rc2-cbc :34"), false},
        {"RC2 128", A::Rc2, L::Bits128, QStringLiteral("rc2-cbc :3A")},
        {"RC2 maximum", A::Rc2, L::Maximum, QStringLiteral("rc2-cbc :3A")},
        {"RC4 40", A::Rc4, L::Bits40, QStringLiteral("rc4")},
        {"RC4 56", A::Rc4, L::Bits56, QStringLiteral("rc4")},
        {"RC4 128", A::Rc4, L::Bits128, QStringLiteral("rc4")},
        {"RC4 maximum", A::Rc4, L::Maximum, QStringLiteral("rc4")},
        {"DES 56", A::Des, L::Bits56, QStringLiteral("des-cbc")},
        {"DES maximum", A::Des, L::Maximum, QStringLiteral("des-cbc")},
        {"3DES 192", A::TripleDes, L::Bits192, QStringLiteral("des-ede3-cbc")},
        {"3DES maximum", A::TripleDes, L::Maximum, QStringLiteral("des-ede3-cbc")},
        {"AES 128", A::Aes, L::Bits128, QStringLiteral("aes-128-cbc")},
        {"AES 192", A::Aes, L::Bits192, QStringLiteral("aes-192-cbc")},
        {"AES 256", A::Aes, L::Bits256, QStringLiteral("aes-256-cbc")},
        {"AES maximum", A::Aes, L::Maximum, QStringLiteral("aes-256-cbc")},
    };
}
