#include "CertificateFileKind.h"

#include "certificate/CertificateDer.h"
#include "OpenSslPtr.h"
#include "SerializedStore.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>

#include <cstring>

namespace certservice::storeio {

namespace {

// Whether the bytes are one whole object of the type d2i reads, nothing
// after it.
template <typename T, typename Free>
bool ParsesWhole(QByteArrayView der, T* (*d2i)(T**, const unsigned char**, long), Free free) {
    const auto* start = reinterpret_cast<const unsigned char*>(der.data());
    const unsigned char* cursor = start;
    T* parsed = d2i(nullptr, &cursor, static_cast<long>(der.size()));
    const bool whole = parsed != nullptr && cursor == start + der.size();
    free(parsed);
    ERR_clear_error();
    return whole;
}

// For bytes that parse as none of the kinds: what the outer SEQUENCE holds
// first tells which kind was damaged. A certificate starts with its
// to-be-signed SEQUENCE, a PKCS #7 ContentInfo with its content type OID, a
// PFX with its version INTEGER. The outer length may be definite or, as BER
// writers leave it, indefinite.
BinaryKind DamagedKind(QByteArrayView der) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    const qsizetype size = der.size();
    if (size < 2 || bytes[0] != 0x30) {
        return BinaryKind::Unknown;
    }
    qsizetype header = 2;
    if (bytes[1] > 0x80) {
        const int lengthBytes = bytes[1] & 0x7F;
        if (lengthBytes > 4) {
            return BinaryKind::Unknown;
        }
        header += lengthBytes;
    }
    if (header >= size) {
        return BinaryKind::Unknown;
    }
    switch (bytes[header]) {
    case 0x30:
        return BinaryKind::Certificate;
    case 0x06:
        return BinaryKind::Pkcs7;
    case 0x02:
        return BinaryKind::Pkcs12;
    default:
        return BinaryKind::Unknown;
    }
}

}  // namespace

SniffedBinary SniffBinary(QByteArrayView bytes) {
    if (LooksLikeSerializedStore(bytes)) {
        return {BinaryKind::SerializedStore, HasSerializedStoreHeader(bytes)};
    }
    if (ParsesWhole(bytes, d2i_X509, X509_free)) {
        return {BinaryKind::Certificate, true};
    }
    if (ParsesWhole(bytes, d2i_PKCS7, PKCS7_free)) {
        return {BinaryKind::Pkcs7, true};
    }
    if (ParsesWhole(bytes, d2i_PKCS12, PKCS12_free)) {
        return {BinaryKind::Pkcs12, true};
    }
    return {DamagedKind(bytes), false};
}

std::optional<QByteArray> CertificateOfPemBlock(const char* name, QByteArrayView data) {
    if (std::strcmp(name, PEM_STRING_X509) == 0 || std::strcmp(name, PEM_STRING_X509_OLD) == 0) {
        return data.toByteArray();
    }
    if (std::strcmp(name, PEM_STRING_X509_TRUSTED) == 0) {
        const auto* cursor = reinterpret_cast<const unsigned char*>(data.data());
        const X509Ptr certificate(d2i_X509_AUX(nullptr, &cursor, static_cast<long>(data.size())));
        return certificate ? CertificateDer(certificate.get()) : QByteArray();
    }
    return std::nullopt;
}

}  // namespace certservice::storeio
