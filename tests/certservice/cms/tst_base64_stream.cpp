// The Base64 text of an encrypted message decoded as it is read: the same
// bytes whatever pieces the text comes in, the line layouts and armour of
// every writer, and each kind of bad text with its own failure.

#include "ServiceErrors.h"

#include "cms/Base64Stream.h"

#include <QTest>

using namespace certservice;
using certservice::cms::Base64Stream;

namespace {

// Decode is given the first text and Finish the second, so the message in a failure also tells
// which of the two calls raised it.
const QString kNotBase64 = QStringLiteral("não é Base64");
const QString kDamaged = QStringLiteral("danificada");

// Bytes that use every Base64 character.
QByteArray Sample(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        // 167 is odd, so the product takes 256 different values before it repeats. Adding i / 251
        // shifts the pattern, so byte i + 256 differs from byte i and a block lost or doubled
        // shows up.
        bytes[i] = static_cast<char>((i * 167 + i / 251) & 0xFF);
    }
    return bytes;
}

// The Base64 of bytes in lines of width characters, each ending in lineEnd.
QByteArray Lines(const QByteArray& bytes, int width, const QByteArray& lineEnd) {
    const QByteArray text = bytes.toBase64();
    QByteArray lines;
    // mid() stops at the end of the text, so a shorter last line is kept and gets its line end
    // too.
    for (qsizetype i = 0; i < text.size(); i += width) {
        lines += text.mid(i, width) + lineEnd;
    }
    return lines;
}

// The bytes decoded from text given in pieces of size piece, or the failure.
QByteArray Decoded(const QByteArray& text, qsizetype piece, QString& failure) {
    // One stream serves all the pieces: it has to carry an unfinished group, and whether '=' was
    // seen, from one call to the next.
    Base64Stream stream;
    QByteArray out;
    try {
        for (qsizetype i = 0; i < text.size(); i += piece) {
            stream.Decode(QByteArrayView(text).sliced(i, std::min(piece, text.size() - i)), out, kNotBase64);
        }
        // Must follow the last piece, since a group left incomplete can't be told from one still
        // arriving until the text ends.
        stream.Finish(kDamaged);
    } catch (const CertServiceError& error) {
        failure = ErrorKindName(error.kind()) + QLatin1Char(' ') + error.message();
        // Bytes decoded before the failure are dropped, so the failing rows expect an empty
        // result.
        return {};
    }
    return out;
}

}  // namespace

class Base64StreamTest : public QObject {
    Q_OBJECT

private slots:
    void decodesInAnyPieces_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("failure");
        // 3000 is a multiple of three, so this sample encodes to 4000 characters without '='.
        const QByteArray sample = Sample(3000);
        QTest::newRow("ours: lines of 64, CR LF") << Lines(sample, 64, "\r\n") << sample << QString();
        QTest::newRow("lines of 76, LF") << Lines(sample, 76, "\n") << sample << QString();
        QTest::newRow("one line, no break") << sample.toBase64() << sample << QString();
        QTest::newRow("one '='") << Lines(Sample(3001), 64, "\r\n") << Sample(3001) << QString();
        QTest::newRow("two '='") << Lines(Sample(3002), 64, "\n") << Sample(3002) << QString();
        QTest::newRow("openssl's PEM armour")
            << "-----BEGIN CMS-----\n" + Lines(Sample(3002), 64, "\n") + "-----END CMS-----\n" << Sample(3002) << QString();
        QTest::newRow("armour without a last line break")
            << "-----BEGIN CMS-----\r\n" + Lines(sample, 64, "\r\n") + "-----END CMS-----" << sample << QString();
        QTest::newRow("blanks and tabs within groups") << QByteArray("aGVs bG8g\td29y bGQ=\r\n") << QByteArray("hello world")
                                                       << QString();
        // The group "bG8=" is split after its first character; the line break must not end or
        // reset it.
        QTest::newRow("a group across a line break") << QByteArray("aGVsb\r\nG8=\r\n") << QByteArray("hello") << QString();
        QTest::newRow("blank lines at the end") << QByteArray("aGVsbA==\r\n\r\n \n") << QByteArray("hell") << QString();
        // Empty text is no failure at this level. The empty message is refused in decryption, with
        // an error of its own.
        QTest::newRow("nothing") << QByteArray() << QByteArray() << QString();

        // Built as Decoded builds its failure: kind name, a space, then the message.
        const QString notBase64 = QStringLiteral("Input ") + kNotBase64;
        const QString damaged = QStringLiteral("Damaged ") + kDamaged;
        QTest::newRow("a character of no Base64") << QByteArray("aGVs*bG8=") << QByteArray() << notBase64;
        // Where char is signed these bytes are negative, so a lookup table indexed by them without
        // a cast would be read before its start.
        QTest::newRow("a byte above ASCII") << QByteArray("aGVs\xC3\xA7") << QByteArray() << notBase64;
        QTest::newRow("text after the '='") << QByteArray("aGVsbA==aGVs") << QByteArray() << notBase64;
        // The end marked by '=' has to hold across line breaks, while the blank lines in an
        // earlier row stay allowed after it.
        QTest::newRow("text after the '=', next line") << QByteArray("aGVsbG8=\r\naGVs\r\n") << QByteArray() << notBase64;
        QTest::newRow("three '='") << QByteArray("aGVsbA===") << QByteArray() << notBase64;
        // Dashes are accepted in the armour lines, but not in the middle of Base64 text.
        QTest::newRow("a '-' within a line") << QByteArray("aGVs-bG8=") << QByteArray() << notBase64;
        QTest::newRow("cut mid-group") << QByteArray("aGVsbG8") << QByteArray() << damaged;
        QTest::newRow("'=' cut short") << QByteArray("aGVsbA=") << QByteArray() << damaged;
        // The text is 4126 characters long: 4000 of Base64 and 63 line ends of two. Cutting 41
        // leaves 3963 of Base64, which is 990 groups and 3 characters over.
        QTest::newRow("cut mid-line") << Lines(sample, 64, "\r\n").chopped(41) << QByteArray() << damaged;
        // Whole groups cut off decode to fewer bytes: the message's own
        // lengths find that out.
        QTest::newRow("cut after a group") << Lines(sample, 64, "\r\n").chopped(40) << sample.chopped(27) << QString();
    }
    void decodesInAnyPieces() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, failure);
        // Size 1 splits at every character, 3 and 5 drift across the groups of four, and 66 is
        // exactly a line of 64 with its CR LF. The last size gives the text whole, and std::max
        // keeps it above zero for the empty row.
        for (const qsizetype piece : {qsizetype{1}, qsizetype{2}, qsizetype{3}, qsizetype{5}, qsizetype{66},
                                      qsizetype{4096}, std::max<qsizetype>(text.size(), 1)}) {
            // Fresh for each size, because Decoded writes to it on failure alone.
            QString failed;
            const QByteArray decoded = Decoded(text, piece, failed);
            // Compared before the bytes, so an unexpected error is reported by its message and not
            // as a mere difference in content.
            QCOMPARE(failed, failure);
            QCOMPARE(decoded, bytes);
        }
    }
};

QTEST_GUILESS_MAIN(Base64StreamTest)
#include "tst_base64_stream.moc"
