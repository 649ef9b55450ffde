#pragma once

// The DER elements of a signed message, as encoded: what a co-signature or
// an added timestamp must leave byte for byte.

#include <QByteArray>
#include <QByteArrayList>

#include <openssl/asn1.h>

// The full TLVs of the elements inside a constructed DER element.
inline QByteArrayList Children(const QByteArray& tlv) {
    QByteArrayList children;
    const auto* start = reinterpret_cast<const unsigned char*>(tlv.constData());
    const unsigned char* cursor = start;
    long length = 0;
    int tag = 0;
    int tagClass = 0;
    if (ASN1_get_object(&cursor, &length, &tag, &tagClass, tlv.size()) & 0x80) {
        return children;
    }
    const unsigned char* end = cursor + length;
    while (cursor < end) {
        const unsigned char* element = cursor;
        if (ASN1_get_object(&cursor, &length, &tag, &tagClass, end - cursor) & 0x80) {
            return {};
        }
        cursor += length;
        children.append(QByteArray(reinterpret_cast<const char*>(element), cursor - element));
    }
    return children;
}

// ContentInfo -> [0] -> SignedData: its fields, each as encoded.
inline QByteArrayList SignedDataFields(const QByteArray& message) {
    const QByteArrayList contentInfo = Children(message);
    if (contentInfo.size() != 2) {
        return {};
    }
    const QByteArrayList explicitContent = Children(contentInfo.at(1));
    return explicitContent.isEmpty() ? QByteArrayList{} : Children(explicitContent.at(0));
}

// Its SignerInfos (the last field).
inline QByteArrayList SignerInfoEncodings(const QByteArray& message) {
    const QByteArrayList fields = SignedDataFields(message);
    return fields.isEmpty() ? QByteArrayList{} : Children(fields.last());
}

// Its certificates ([0]).
inline QByteArrayList CertificateEncodings(const QByteArray& message) {
    for (const QByteArray& field : SignedDataFields(message)) {
        if (static_cast<unsigned char>(field.at(0)) == 0xA0) {
            return Children(field);
        }
    }
    return {};
}
