#include "PeChecksum.h"

namespace certservice::authenticode {

void PeChecksum::Add(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    qsizetype count = bytes.size();
    // An odd length so far puts this run's first byte in a word's high half.
    if ((length_ & 1) != 0 && count > 0) {
        sum_ += quint64{p[0]} << 8;
        ++p;
        --count;
        ++length_;
    }
    // Ones' complement addition is associative: words are summed wide and
    // folded once, at the end.
    quint64 sum = 0;
    qsizetype i = 0;
    for (; i + 1 < count; i += 2) {
        sum += quint64{p[i]} | (quint64{p[i + 1]} << 8);
    }
    if (i < count) {
        sum += p[i];
    }
    sum_ += sum;
    length_ += static_cast<quint64>(count);
}

quint32 PeChecksum::Value() const {
    quint64 folded = sum_;
    while (folded > 0xFFFF) {
        folded = (folded & 0xFFFF) + (folded >> 16);
    }
    return static_cast<quint32>(folded + length_);
}

}  // namespace certservice::authenticode
