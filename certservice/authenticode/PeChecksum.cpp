#include "PeChecksum.h"

#include <QtEndian>

#include <cstring>

namespace certservice::authenticode {

namespace {

quint64 Fold(quint64 sum) {
    while (sum > 0xFFFF) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return sum;
}

// The ones' complement sum of the bytes as 16-bit little-endian words from
// an even offset, folded to 16 bits. Ones' complement addition is the same
// whatever the width of the words summed (2^16 is 1 modulo 0xFFFF): eight
// bytes at a time as two 32-bit halves, in four sums the processor keeps
// apart, instead of a word at a time.
quint64 WordSum(const unsigned char* p, qsizetype count) {
    constexpr quint64 kLow = 0xFFFFFFFFu;
    quint64 sums[4] = {0, 0, 0, 0};
    // Each step adds less than 2^33 to a sum: a run of up to 2^62 bytes
    // cannot overflow it.
    for (; count >= 32; p += 32, count -= 32) {
        for (int lane = 0; lane < 4; ++lane) {
            const quint64 word = qFromLittleEndian<quint64>(p + 8 * lane);
            sums[lane] += (word & kLow) + (word >> 32);
        }
    }
    quint64 sum = Fold(sums[0]) + Fold(sums[1]) + Fold(sums[2]) + Fold(sums[3]);
    for (; count >= 2; p += 2, count -= 2) {
        sum += qFromLittleEndian<quint16>(p);
    }
    if (count > 0) {
        sum += p[0];
    }
    return Fold(sum);
}

}  // namespace

void PeChecksum::Add(QByteArrayView bytes) {
    AddAt(length_, bytes);
    length_ += static_cast<quint64>(bytes.size());
}

void PeChecksum::AddAt(quint64 offset, QByteArrayView bytes) {
    const quint64 sum = WordSum(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // From an odd offset every byte is in the other half of its word: the
    // sum of the bytes taken from an even one, with its two bytes swapped.
    sum_ += (offset & 1) != 0 ? ((sum & 0xFF) << 8) | (sum >> 8) : sum;
}

quint32 PeChecksum::ValueFor(quint64 length) const {
    return static_cast<quint32>(Fold(sum_) + length);
}

}  // namespace certservice::authenticode
