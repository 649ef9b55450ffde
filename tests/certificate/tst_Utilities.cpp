// The byte conversions of IUtilities: hex text for the report, exact copies
// between the byte forms.

#include "CertService.h"

#include <QTest>

using namespace certservice;

// Qt Test calls each slot once per row of the `_data` slot with the same name, so a new input
// needs only a new row.
class tst_Utilities : public QObject {
    Q_OBJECT

private slots:
    void binaryToHex_data();
    void binaryToHex();
    void conversionsAreExact_data();
    void conversionsAreExact();
};

void tst_Utilities::binaryToHex_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("hex");
    QTest::newRow("empty") << QByteArray() << QString();
    // 0x0a must keep its leading zero, giving "0A" and not "A", and 0xff and 0x80 would show a
    // signed char widened by mistake.
    QTest::newRow("upper case, no separators") << QByteArray::fromHex("000aff7f80") << QStringLiteral("000AFF7F80");
    QTest::newRow("MD5 length") << QByteArray::fromHex("d41d8cd98f00b204e9800998ecf8427e")
                                << QStringLiteral("D41D8CD98F00B204E9800998ECF8427E");
}

void tst_Utilities::binaryToHex() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, hex);
    QCOMPARE(CoUtilities::Create()->BinaryToHex(bytes), hex);
}

void tst_Utilities::conversionsAreExact_data() {
    QTest::addColumn<QByteArray>("bytes");
    QByteArray everyByte;
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not
    // end.
    for (int value = 0; value < 256; ++value) {
        everyByte.append(static_cast<char>(value));
    }
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("every byte value, NULs included") << everyByte;
    // Five characters become nine bytes here, so a detour through a text encoding would show as a
    // changed length or value.
    QTest::newRow("UTF-8 text stays bytes") << QStringLiteral("ção €").toUtf8();
}

void tst_Utilities::conversionsAreExact() {
    QFETCH(QByteArray, bytes);
    const auto utilities = CoUtilities::Create();
    QCOMPARE(utilities->ByteArrayToBinaryString(bytes), bytes);
    QCOMPARE(utilities->BinaryStringToByteArray(bytes), bytes);
    // The round trip must also give back the input, NUL bytes and empty input included.
    QCOMPARE(utilities->BinaryStringToByteArray(utilities->ByteArrayToBinaryString(bytes)), bytes);
}

QTEST_GUILESS_MAIN(tst_Utilities)
#include "tst_Utilities.moc"
