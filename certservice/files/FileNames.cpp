/*
 * Carries file names between the system's raw bytes and QString, and asks the file system about
 * them. A byte outside well-formed UTF-8 becomes a lone low surrogate, U+DC80 to U+DCFF, which
 * valid UTF-8 cannot yield, and FileNameBytes turns it back into that byte. The stat and lstat
 * calls take their names from FileNameBytes, so such a name still reaches its file.
 */
#include "FileNames.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace certservice {

namespace {

constexpr char16_t kEscapedByte = 0xDC00;

// The length of the well-formed UTF-8 sequence at bytes[at], or 0 (RFC 3629:
// no overlong forms, no surrogates, nothing past U+10FFFF).
qsizetype SequenceLength(QByteArrayView bytes, qsizetype at) {
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    qsizetype length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length test comes first, so a sequence cut off at the end is not read past. Only the
    // second byte has narrowed bounds: E0 80 fails as overlong, ED A0 as a surrogate.
    if (at + length > bytes.size() || byte(at + 1) < low || byte(at + 1) > high) {
        return 0;
    }
    for (qsizetype i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

}  // namespace

QString FileNameFromBytes(QByteArrayView bytes) {
    QString name;
    name.reserve(bytes.size());
    qsizetype runStart = 0;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype length = SequenceLength(bytes, at);
        if (length > 0) {
            at += length;
            continue;
        }
        name += QString::fromUtf8(bytes.sliced(runStart, at - runStart));
        name += QChar(static_cast<char16_t>(kEscapedByte | static_cast<unsigned char>(bytes[at])));
        // Only the one bad byte is passed over; the next is tried as a new lead. Bytes 61 E9 62
        // give "a", U+DCE9, "b".
        runStart = ++at;
    }
    name += QString::fromUtf8(bytes.sliced(runStart));
    return name;
}

QByteArray FileNameBytes(const QString& fileName) {
    QByteArray bytes;
    bytes.reserve(fileName.size());
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < fileName.size(); ++i) {
        const char16_t unit = fileName[i].unicode();
        // A lone low surrogate of the escaped range; a pair's is not lone.
        const bool paired = i > 0 && fileName[i - 1].isHighSurrogate();
        // U+1F480 is the pair D83D DC80: without the paired test its second half would be written
        // as the byte 80.
        if (unit >= 0xDC80 && unit <= 0xDCFF && !paired) {
            bytes += QStringView(fileName).sliced(runStart, i - runStart).toUtf8();
            bytes += static_cast<char>(unit & 0xFF);
            runStart = i + 1;
        }
    }
    bytes += QStringView(fileName).sliced(runStart).toUtf8();
    return bytes;
}

QStringList ProgramArguments(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(FileNameFromBytes(argv[i]));
    }
    return arguments;
}

bool IsFile(const QString& fileName) {
    struct stat status {};
    return ::stat(FileNameBytes(fileName).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool NameIsTaken(const QString& fileName) {
    // With lstat, a symbolic link whose target is gone still takes the name.
    struct stat status {};
    return ::lstat(FileNameBytes(fileName).constData(), &status) == 0;
}

// The input is followed through links, as reading does; the output is not, because WriteWholeFile
// replaces a link itself. An output link pointing at the input is thus a different file.
bool SameFile(const QString& input, const QString& output) {
    struct stat read {};
    struct stat written {};
    if (::stat(FileNameBytes(input).constData(), &read) == 0 &&
        ::lstat(FileNameBytes(output).constData(), &written) == 0) {
        return read.st_dev == written.st_dev && read.st_ino == written.st_ino;
    }
    // Reached when either lookup fails, as for an output not made yet; no link is resolved here.
    return QFileInfo(input).absoluteFilePath() == QFileInfo(output).absoluteFilePath();
}

}  // namespace certservice
