#pragma once

// The PE image checksum: the sum of the image's 16-bit little-endian words
// with end-around carry, plus the image's length. The checksum field itself
// is counted as zero, so the caller gives the bytes with that field zeroed
// (or leaves them out: zeros add nothing).

#include <QByteArrayView>
#include <QtGlobal>

namespace certservice::authenticode {

class PeChecksum {
public:
    // Bytes in order after those added so far; a run may end in the middle
    // of a word.
    void Add(QByteArrayView bytes);
    // Bytes that lie at offset in the image, in any order and with gaps:
    // only the parity of a byte's offset tells where in a word it counts.
    // Leaves the length counted by Add as it is.
    void AddAt(quint64 offset, QByteArrayView bytes);
    // The checksum of the bytes added, for an image of Add's length, or of
    // length bytes.
    quint32 Value() const { return ValueFor(length_); }
    quint32 ValueFor(quint64 length) const;

private:
    quint64 sum_ = 0;
    quint64 length_ = 0;
};

}  // namespace certservice::authenticode
