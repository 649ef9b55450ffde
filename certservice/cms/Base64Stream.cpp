/*
 * Decodes Base64 that arrives in pieces cut at any character. What a piece leaves open, such as a
 * group begun, padding seen or an armour line, stays in the members for the next Decode. Whole
 * groups take a fast loop, and anything else goes one character at a time until a group is
 * complete again. Finish belongs after the last piece; an object serves one text, since nothing
 * resets the padding count.
 */
#include "cms/Base64Stream.h"

#include "CertServiceError.h"

#include <array>
#include <cstring>

namespace certservice::cms {

namespace {

constexpr signed char kInvalid = -1;
constexpr signed char kBlank = -2;    // space, tab, CR (LF is looked at apart)
constexpr signed char kPadding = -3;  // '='

// Maps each byte to its sextet, 0 to 63, or to a negative class. Built at compile time; bytes not
// named here stay kInvalid.
constexpr std::array<signed char, 256> kValues = [] {
    std::array<signed char, 256> values{};
    values.fill(kInvalid);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (signed char i = 0; i < 64; ++i) {
        values[static_cast<unsigned char>(alphabet[i])] = i;
    }
    values[' '] = kBlank;
    values['\t'] = kBlank;
    values['\r'] = kBlank;
    values['\n'] = kBlank;
    values['='] = kPadding;
    return values;
}();

}  // namespace

void Base64Stream::Decode(QByteArrayView text, QByteArray& out, const QString& notBase64) {
    const qsizetype start = out.size();
    // Every four characters give three bytes at most, and a group begun
    // before this text ends within it.
    out.resize(start + text.size() / 4 * 3 + 3);
    auto* to = reinterpret_cast<unsigned char*>(out.data() + start);
    const auto* next = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = next + text.size();
    while (next < end) {
        // The rest of an armour line is skipped up to its line feed. When the piece ends first,
        // armour_ stays set and the next piece goes on skipping.
        if (armour_) {
            const void* lineEnd = std::memchr(next, '\n', static_cast<size_t>(end - next));
            if (lineEnd == nullptr) {
                next = end;
                break;
            }
            next = static_cast<const unsigned char*>(lineEnd) + 1;
            armour_ = false;
            lineStart_ = true;
            continue;
        }
        // Whole groups of four valid characters, the bulk of every line.
        if (count_ == 0 && padding_ == 0) {
            const unsigned char* const before = next;
            while (end - next >= 4) {
                const int a = kValues[next[0]];
                const int b = kValues[next[1]];
                const int c = kValues[next[2]];
                const int d = kValues[next[3]];
                // The classes are negative and sextets are not, so the sign of the OR tells in one
                // test whether one of the four is special. The slow path below then takes them
                // singly.
                if ((a | b | c | d) < 0) {
                    break;
                }
                // "TWFu" has the sextets 19, 22, 5 and 46, which join to 0x4D616E, the bytes of
                // "Man".
                const auto bits = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
                to[0] = static_cast<unsigned char>(bits >> 16);
                to[1] = static_cast<unsigned char>(bits >> 8);
                to[2] = static_cast<unsigned char>(bits);
                to += 3;
                next += 4;
            }
            if (next != before) {
                lineStart_ = false;
            }
            if (next == end) {
                break;
            }
        }
        // One character: a line break, a blank, armour, padding or a
        // group that goes on across them.
        const unsigned char character = *next++;
        const int value = kValues[character];
        if (character == '\n') {
            lineStart_ = true;
            continue;
        }
        // Only a '-' in the first column opens armour; after a blank or another character it is
        // invalid and throws.
        if (character == '-' && lineStart_) {
            armour_ = true;
            continue;
        }
        lineStart_ = false;
        if (value == kBlank) {
            continue;
        }
        // Once a '=' is seen, only blanks, line breaks, armour lines and a second '=' may follow.
        if (value == kInvalid || (value >= 0 && padding_ > 0) || (value == kPadding && padding_ == 2)) {
            throw CertServiceError(ErrorKind::Input, notBase64);
        }
        if (value == kPadding) {
            ++padding_;
        }
        // A '=' shifts in six zero bits, so the first byte always ends up in bits 16 to 23: "TQ=="
        // gives 0x4D, whatever the padding.
        group_ = group_ << 6 | static_cast<std::uint32_t>(value >= 0 ? value : 0);
        if (++count_ == 4) {
            // "xy==" gives one byte, "xyz=" two.
            const int bytes = 3 - padding_;
            for (int i = 0; i < bytes; ++i) {
                *to++ = static_cast<unsigned char>(group_ >> (16 - 8 * i));
            }
            group_ = 0;
            count_ = 0;
        }
    }
    // The buffer was sized for the most this piece could give; the part not written is cut off.
    out.truncate(reinterpret_cast<char*>(to) - out.data());
}

// Looks only at the open group: "TWF" leaves three sextets and throws, while a text with no Base64
// in it passes.
void Base64Stream::Finish(const QString& damaged) const {
    if (count_ != 0) {
        throw CertServiceError(ErrorKind::Damaged, damaged);
    }
}

}  // namespace certservice::cms
