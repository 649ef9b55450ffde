#pragma once

// Little-endian fields of the container formats, read and written at an
// offset the caller has checked.

#include <QByteArray>
#include <QByteArrayView>
#include <QtEndian>

namespace certservice::authenticode {

inline quint16 Le16(QByteArrayView bytes, qsizetype offset) {
    return qFromLittleEndian<quint16>(bytes.data() + offset);
}

inline quint32 Le32(QByteArrayView bytes, qsizetype offset) {
    return qFromLittleEndian<quint32>(bytes.data() + offset);
}

inline void PutLe16(QByteArray& bytes, qsizetype offset, quint16 value) {
    qToLittleEndian(value, bytes.data() + offset);
}

inline void PutLe32(QByteArray& bytes, qsizetype offset, quint32 value) {
    qToLittleEndian(value, bytes.data() + offset);
}

// Whether [offset, offset + length) lies inside a buffer of size bytes,
// without overflow.
inline bool Inside(quint64 offset, quint64 length, qsizetype size) {
    return offset <= static_cast<quint64>(size) && length <= static_cast<quint64>(size) - offset;
}

inline qsizetype AlignedTo8(qsizetype value) {
    return (value + 7) & ~qsizetype{7};
}

}  // namespace certservice::authenticode
