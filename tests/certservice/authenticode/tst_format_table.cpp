// The table that picks a signable file's backend: extension and content must
// agree, and every refusal names the file.

#include "ServiceErrors.h"

#include "authenticode/FormatTable.h"

#include <QTest>
#include <QtEndian>

using namespace certservice;

namespace {

// A 128-byte image with just the marks of a PE file: "MZ" at the start, the header offset at 0x3C,
// and the signature at that offset, by default bytes 64 to 67.
QByteArray PeImage(quint32 peOffset = 0x40) {
    QByteArray image(0x80, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    qToLittleEndian(peOffset, image.data() + 0x3C);
    // An offset without room for four bytes leaves the signature out: 0x7E + 4 = 130 is over 128.
    // Such an image still names the offset but has nothing valid there.
    if (peOffset + 4 <= static_cast<quint32>(image.size())) {
        // The length is given because the signature ends in two NULs, at which a plain literal
        // would stop. Four bytes replace four, so the size stays 128.
        image.replace(static_cast<qsizetype>(peOffset), 4, QByteArray("PE\0\0", 4));
    }
    return image;
}

// The start of a DER SignedData: SEQUENCE (long form length), the
// signedData OID, then anything.
QByteArray CatalogStart() {
    // The header announces 0x0100 = 256 bytes of content but 19 follow. The catalog row expects
    // this to be accepted, so the choice must rest on the start and not on a complete structure.
    return QByteArray::fromHex("30820100" "06092A864886F70D010702") + QByteArray(8, '\x01');
}

}  // namespace

class tst_FormatTable : public QObject {
    Q_OBJECT

private slots:
    void kindIsChosenByExtensionAndContent_data();
    void kindIsChosenByExtensionAndContent();
};

void tst_FormatTable::kindIsChosenByExtensionAndContent_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    // Accepted rows carry kNoServiceError here and a backend name; refused rows carry the exact
    // message and an empty name.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("backend");  // the chosen backend's name, when one is chosen

    const QString kNotPe = QStringLiteral("O arquivo \"%1\" não é uma imagem PE.");
    QTest::newRow("exe") << "app.exe" << PeImage() << kNoServiceError << QStringLiteral("uma imagem PE");
    QTest::newRow("DLL in capitals") << "LIB.DLL" << PeImage() << kNoServiceError << QStringLiteral("uma imagem PE");
    QTest::newRow("ocx") << "/pasta/ctl.ocx" << PeImage() << kNoServiceError << QStringLiteral("uma imagem PE");
    // A renamed cabinet, a PE header offset past the end, a DOS stub alone.
    QTest::newRow("cabinet named exe") << "app.exe" << QByteArray("MSCF\0\0\0\0", 8)
                                       << kNotPe.arg(QStringLiteral("app.exe")) << QString();
    // Read as a signed 32-bit number this offset is -16, which would pass a check against the
    // upper bound alone.
    QTest::newRow("PE offset past the end") << "app.exe" << PeImage(0xFFFFFFF0u)
                                            << kNotPe.arg(QStringLiteral("app.exe")) << QString();
    // Offset 126 lies inside the 128 bytes but leaves two, half of the signature's four.
    QTest::newRow("PE offset at the very end") << "app.exe" << PeImage(0x7E) << kNotPe.arg(QStringLiteral("app.exe")) << QString();
    // Two bytes end long before 0x3C, so the offset field itself cannot be read.
    QTest::newRow("truncated DOS header") << "app.exe" << QByteArray("MZ") << kNotPe.arg(QStringLiteral("app.exe")) << QString();

    QTest::newRow("cabinet") << "setup.cab" << QByteArray("MSCF\0\0\0\0", 8) << kNoServiceError << QStringLiteral("um arquivo cabinet");
    // One byte short of the four-letter mark: a partial match must be refused without reading past
    // the end.
    QTest::newRow("text named cab") << "setup.cab" << QByteArray("MSC")
                                    << QStringLiteral("O arquivo \"setup.cab\" não é um arquivo cabinet.") << QString();
    QTest::newRow("catalog") << "drv.cat" << CatalogStart() << kNoServiceError << QStringLiteral("um catálogo");
    // Differs from CatalogStart in the last byte of the OID, 01 (data) for 02 (signedData), so the
    // whole identifier has to be compared.
    QTest::newRow("DER that is not SignedData") << "drv.cat"
                                                << QByteArray::fromHex("3082010006092A864886F70D010701") +
                                                       QByteArray(8, '\x01')
                                                << QStringLiteral("O arquivo \"drv.cat\" não é um catálogo.") << QString();
    QTest::newRow("script") << "run.vbs" << QByteArray("MsgBox \"Olá\"\r\n") << kNoServiceError << QStringLiteral("um script VBScript");
    // UTF-16LE is told by its byte-order mark; without one, a NUL is no text.
    QTest::newRow("UTF-16LE script") << "run.vbs" << QByteArray("\xFF\xFEM\0s\0g\0", 8) << kNoServiceError
                                     << QStringLiteral("um script VBScript");
    QTest::newRow("UTF-16 script without its mark") << "run.vbs" << QByteArray("M\0s\0g\0", 6)
                                   << QStringLiteral("O arquivo \"run.vbs\" não é um script VBScript.") << QString();
    QTest::newRow("UTF-16BE script") << "run.vbs" << QByteArray("\xFE\xFF\0M\0s\0g", 8)
                                     << QStringLiteral("O arquivo \"run.vbs\" não é um script VBScript.") << QString();

    const QString kNotSignable = QStringLiteral("O arquivo \"%1\" não é de um tipo que se possa assinar "
                                                "(EXE, DLL, OCX, VBS, CAB ou CAT).");
    // The content is a valid PE image, yet the message is about the type and not the content: an
    // unlisted extension is refused whatever the file holds.
    QTest::newRow("PE named txt") << "app.txt" << PeImage() << kNotSignable.arg(QStringLiteral("app.txt")) << QString();
    QTest::newRow("no extension") << "exe" << PeImage() << kNotSignable.arg(QStringLiteral("exe")) << QString();
    // The last suffix decides, here "bak"; an "exe" earlier in the name does not count.
    QTest::newRow("extension alone as suffix") << "app.exe.bak" << PeImage()
                                               << kNotSignable.arg(QStringLiteral("app.exe.bak")) << QString();
}

void tst_FormatTable::kindIsChosenByExtensionAndContent() {
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QFETCH(QString, backend);
    const ContentString file = ContentString::FromBytes(content);
    // The first call checks the error alone. The backend is asked for again below for accepted
    // rows, as a refused one has none to name.
    QCOMPARE_SERVICE_ERROR([&] { authenticode::FormatFor(fileName, file); }, message);
    if (message == kNoServiceError) {
        QCOMPARE(authenticode::FormatFor(fileName, file)->Name(), backend);
    }
}

// No widget or window is used, so the test runs without a display.
QTEST_GUILESS_MAIN(tst_FormatTable)
#include "tst_format_table.moc"
