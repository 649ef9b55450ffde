#pragma once

// The platform's serialized store: a header of two little-endian 32-bit
// words, 0 and 0x54524543 ("CERT"); then, per certificate, its property
// elements and one certificate element, each element three 32-bit words
// (element id, encoding type, length) and the data; last an end marker, an
// element with id 0, encoding 0 and length 0.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

#include <vector>

namespace certservice::storeio {

// Whether the bytes claim to be a serialized store: either header word
// matches, so a damaged header still gets the serialized store's error.
bool LooksLikeSerializedStore(QByteArrayView bytes);

// Whether both header words are those of a serialized store.
bool HasSerializedStoreHeader(QByteArrayView bytes);

// The DER certificates in file order. Property elements are passed over (the
// store computes its own); so are CRL and CTL elements. Throws
// CertServiceError naming the file on a bad header, an element running past
// the end, a missing end marker or bytes after it.
QList<QByteArray> ReadSerializedStore(QByteArrayView bytes, const QString& fileName);

struct SerializedEntry {
    QByteArray der;
    QList<QPair<int, QByteArray>> properties;  // (PropId, value)
};

QByteArray WriteSerializedStore(const std::vector<SerializedEntry>& entries);

}  // namespace certservice::storeio
