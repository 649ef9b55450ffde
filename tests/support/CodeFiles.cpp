/*
 * Builds sample files for tests that need something to sign, and returns most of them as bytes.
 * The PE image, the catalog and the script are assembled in memory from fixed values, so the same
 * arguments give the same bytes on each run. The Put helpers write little-endian fields at fixed
 * offsets for the PE image, while Der and Oid nest encoded elements from the inside out for the
 * catalog. The compiled program and the cabinet need outside tools found on the search path, and
 * report failure when the tool is missing.
 */
#include "CodeFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

namespace codefiles {

namespace {

// The Put helpers do no bounds check: offset plus the width of the value must lie inside bytes,
// which must already have its full size.
void Put16(QByteArray& bytes, qsizetype offset, quint16 value) {
    qToLittleEndian(value, bytes.data() + offset);
}

void Put32(QByteArray& bytes, qsizetype offset, quint32 value) {
    qToLittleEndian(value, bytes.data() + offset);
}

void Put64(QByteArray& bytes, qsizetype offset, quint64 value) {
    qToLittleEndian(value, bytes.data() + offset);
}

// A DER element: tag, definite length, content.
QByteArray Der(unsigned char tag, const QByteArray& content) {
    QByteArray element(1, static_cast<char>(tag));
    const qsizetype size = content.size();
    // Sizes up to 127 fit in one length byte. From 128 on, a first byte of 0x80 plus the count of
    // length bytes comes before the length itself.
    if (size < 0x80) {
        element.append(static_cast<char>(size));
    } else {
        QByteArray length;
        // Prepending puts the highest byte first, as DER requires: a size of 300 gives 01 2C, so
        // the element starts with its tag, 82 01 2C.
        for (qsizetype rest = size; rest > 0; rest >>= 8) {
            length.prepend(static_cast<char>(rest & 0xFF));
        }
        element.append(static_cast<char>(0x80 | length.size())).append(length);
    }
    return element + content;
}

// hexContent is the encoded identifier body alone; the tag and length are added here.
QByteArray Oid(const char* hexContent) {
    return Der(0x06, QByteArray::fromHex(hexContent));
}

}  // namespace

QByteArray WritePeImage(PeBits bits, qsizetype codeSize) {
    const bool plus = bits == PeBits::Pe32Plus;
    constexpr qsizetype kPe = 0x80;
    constexpr qsizetype kFileAlignment = 0x200;
    const qsizetype optionalSize = plus ? 240 : 224;  // 16 data directories
    const qsizetype sections = kPe + 24 + optionalSize;
    const qsizetype headersSize = kFileAlignment;
    // Rounds up to whole file-alignment units: 0x400 stays 0x400, 0x401 becomes 0x600 and 0 stays
    // 0.
    const qsizetype rawSize = (codeSize + kFileAlignment - 1) / kFileAlignment * kFileAlignment;

    // The zero fill matters: header fields not written below, the data directories among them,
    // count as 0. The headers fit in their 0x200 bytes, since even the 64-bit section header ends
    // at 128 + 24 + 240 + 40 = 432.
    QByteArray image(headersSize + rawSize, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    Put32(image, 0x3C, kPe);
    image.replace(kPe, 4, QByteArray("PE\0\0", 4));
    Put16(image, kPe + 4, plus ? 0x8664 : 0x14C);  // machine
    Put16(image, kPe + 6, 1);                        // one section
    Put16(image, kPe + 20, static_cast<quint16>(optionalSize));
    Put16(image, kPe + 22, plus ? 0x0022 : 0x0102);  // executable image

    const qsizetype o = kPe + 24;
    Put16(image, o, plus ? 0x20B : 0x10B);
    Put32(image, o + 4, static_cast<quint32>(rawSize));  // size of code
    Put32(image, o + 16, 0x1000);                          // entry point
    Put32(image, o + 20, 0x1000);                          // base of code
    // PE32+ has one 8-byte image base at o + 24. PE32 has another 4-byte field there, left 0, and
    // its 4-byte base follows at o + 28.
    if (plus) {
        Put64(image, o + 24, 0x140000000ULL);
    } else {
        Put32(image, o + 28, 0x400000);
    }
    Put32(image, o + 32, 0x1000);  // section alignment
    Put32(image, o + 36, static_cast<quint32>(kFileAlignment));
    Put16(image, o + 40, 6);       // OS version
    Put16(image, o + 48, 6);       // subsystem version
    // One 0x1000 page for the headers plus the code rounded up to pages: a rawSize of 0x400 gives
    // 0x2000.
    Put32(image, o + 56, static_cast<quint32>(0x1000 + (rawSize + 0xFFF) / 0x1000 * 0x1000));  // size of image
    Put32(image, o + 60, static_cast<quint32>(headersSize));
    Put16(image, o + 68, 3);  // console
    const qsizetype stack = plus ? 72 : 72;
    // The stack and heap sizes take 8 bytes each in PE32+ and 4 in PE32, which moves the directory
    // count that follows from o + 92 to o + 108.
    if (plus) {
        Put64(image, o + stack, 0x100000);
        Put64(image, o + stack + 8, 0x1000);
        Put64(image, o + stack + 16, 0x100000);
        Put64(image, o + stack + 24, 0x1000);
        Put32(image, o + 108, 16);
    } else {
        Put32(image, o + stack, 0x100000);
        Put32(image, o + stack + 4, 0x1000);
        Put32(image, o + stack + 8, 0x100000);
        Put32(image, o + stack + 12, 0x1000);
        Put32(image, o + 92, 16);
    }

    image.replace(sections, 8, QByteArray(".text\0\0\0", 8));
    // The exact code size goes here and the padded one in the raw size field, such as 0x401
    // against 0x600.
    Put32(image, sections + 8, static_cast<quint32>(codeSize));
    Put32(image, sections + 12, 0x1000);
    Put32(image, sections + 16, static_cast<quint32>(rawSize));
    Put32(image, sections + 20, static_cast<quint32>(headersSize));
    Put32(image, sections + 36, 0x60000020);  // code, execute, read

    // The pattern runs C3, CA, D1 and so on, repeating after 256 bytes; the padding after codeSize
    // stays zero.
    for (qsizetype i = 0; i < codeSize; ++i) {
        image[headersSize + i] = static_cast<char>((i * 7 + 0xC3) & 0xFF);
    }
    return image;
}

QString MingwCompiler(PeBits bits) {
    return QStandardPaths::findExecutable(bits == PeBits::Pe32Plus ? QStringLiteral("x86_64-w64-mingw32-gcc")
                                                                   : QStringLiteral("i686-w64-mingw32-gcc"));
}

// Writes the C source beside the output as outputFile plus ".c" and leaves it there, so the folder
// must exist and be writable.
bool CompileWithMingw(PeBits bits, const QString& outputFile, QString& error) {
    const QString compiler = MingwCompiler(bits);
    if (compiler.isEmpty()) {
        error = QStringLiteral("compilador ausente");
        return false;
    }
    const QString source = outputFile + QStringLiteral(".c");
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write("#include <stdio.h>\nint main(void) { puts(\"Chancela\"); return 0; }\n") < 0) {
        error = file.errorString();
        return false;
    }
    // Closing flushes the source to disk before the compiler, a separate process, reads it.
    file.close();
    QProcess process;
    process.start(compiler, {QStringLiteral("-O2"), QStringLiteral("-s"), QStringLiteral("-o"), outputFile, source});
    // The wait also returns false when the compiler cannot start or runs longer than two minutes.
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        error = QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    return true;
}

// An empty result stands for each kind of failure, from a missing tool to an unreadable cabinet,
// so a caller cannot tell them apart. The input files and pacote.cab stay in folder.
QByteArray MakeCabinet(const QString& folder) {
    const QString gcab = QStandardPaths::findExecutable(QStringLiteral("gcab"));
    if (gcab.isEmpty()) {
        return {};
    }
    QDir().mkpath(folder);
    for (const auto& [name, text] : {std::pair{"leia-me.txt", "Chancela: leia-me\n"},
                                     std::pair{"dados.bin", "0123456789abcdef0123456789abcdef\n"}}) {
        // The file is local to the loop body, so it is closed and flushed before gcab starts.
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0) {
            return {};
        }
    }
    QProcess process;
    // Running inside folder lets the arguments be bare file names, with no path in them.
    process.setWorkingDirectory(folder);
    process.start(gcab, {QStringLiteral("-c"), QStringLiteral("-z"), QStringLiteral("pacote.cab"),
                         QStringLiteral("leia-me.txt"), QStringLiteral("dados.bin")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        return {};
    }
    QFile cabinet(folder + QStringLiteral("/pacote.cab"));
    return cabinet.open(QIODevice::ReadOnly) ? cabinet.readAll() : QByteArray();
}

QByteArray WriteCatalog() {
    // CertificateTrustList: subject usage (catalog list), list identifier,
    // this update, subject algorithm (catalog list member), one subject.
    const QByteArray member =
        Der(0x30, Der(0x04, QByteArray::fromHex("8E6A1FC2B1C8E1A4B1D23C4E5F60718293A4B5C6")) +
                      Der(0x31, QByteArray()));
    const QByteArray ctl =
        Der(0x30, Der(0x30, Oid("2B0601040182370C0101")) + Der(0x04, QByteArray::fromHex("A1B2C3D4E5F60718")) +
                      Der(0x17, QByteArray("250101000000Z")) +
                      Der(0x30, Oid("2B0601040182370C0102") + Der(0x05, QByteArray())) + Der(0x30, member));
    // The list sits directly inside the [0] element, not wrapped in an octet string.
    const QByteArray encapsulated = Der(0x30, Oid("2B0601040182370A01") + Der(0xA0, ctl));
    // In order: version 1, an empty set of digest algorithms, the content and an empty set of
    // signers. The optional certificates field is left out.
    const QByteArray signedData =
        Der(0x30, Der(0x02, QByteArray(1, '\x01')) + Der(0x31, QByteArray()) + encapsulated + Der(0x31, QByteArray()));
    return Der(0x30, Oid("2A864886F70D010702") + Der(0xA0, signedData));
}

QByteArray WriteScript() {
    // The text is encoded as UTF-8 without a byte order mark, so each accented letter takes two
    // bytes.
    return QStringLiteral("' Saudação da Chancela\r\nOption Explicit\r\nDim nome\r\nnome = \"José\"\r\n"
                          "MsgBox \"Olá, \" & nome\r\n")
        .toUtf8();
}

}  // namespace codefiles
