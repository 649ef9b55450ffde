/*
 * Labels a certificate's public key with its algorithm and its size or curve, as read from
 * OpenSSL, and gives an empty string when no key can be had.
 */
#include "CertificateKey.h"

#include "Certificate.h"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <array>

namespace certservice {

QString KeyKindOf(const ICertificate2& certificate) {
    const auto* own = dynamic_cast<const Certificate*>(&certificate);
    // The key is borrowed from the X509, so it is not freed here.
    const EVP_PKEY* key = own == nullptr ? nullptr : X509_get0_pubkey(own->x509());
    if (key == nullptr) {
        return {};
    }
    const int bits = EVP_PKEY_get_bits(key);
    if (EVP_PKEY_is_a(key, "RSA")) {
        return QStringLiteral("RSA %1").arg(bits);
    }
    if (EVP_PKEY_is_a(key, "EC")) {
        std::array<char, 80> curve{};
        size_t length = 0;
        if (EVP_PKEY_get_utf8_string_param(key, "group", curve.data(), curve.size(), &length) == 1) {
            // The group name is swapped for its NIST name where there is one: prime256v1 reads "EC
            // P-256", while secp256k1 has none and keeps its own name.
            const int nid = OBJ_sn2nid(curve.data());
            const char* nist = nid == NID_undef ? nullptr : EC_curve_nid2nist(nid);
            return QStringLiteral("EC %1").arg(QString::fromLatin1(nist != nullptr ? nist : curve.data()));
        }
        return QStringLiteral("EC %1").arg(bits);
    }
    const char* name = EVP_PKEY_get0_type_name(key);
    const QString type = QString::fromLatin1(name != nullptr ? name : "?");
    if (type == QLatin1String("ED25519") || type == QLatin1String("ED448")) {
        // Dropping two characters turns "ED25519" into "Ed25519"; the name already tells the size.
        return QStringLiteral("Ed%1").arg(type.mid(2));
    }
    return QStringLiteral("%1 %2").arg(type).arg(bits);
}

}  // namespace certservice
