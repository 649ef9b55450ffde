#pragma once

// The PE image checksum: the sum of the image's 16-bit little-endian words
// with end-around carry, plus the image's length. The checksum field itself
// is counted as zero, so the caller gives the bytes with that field zeroed.

#include <QByteArrayView>
#include <QtGlobal>

namespace certservice::authenticode {

class PeChecksum {
public:
    // Bytes in order; a run may end in the middle of a word.
    void Add(QByteArrayView bytes);
    quint32 Value() const;

private:
    quint64 sum_ = 0;
    quint64 length_ = 0;
};

}  // namespace certservice::authenticode
