// IUtilities' hex text, as the report shows a property's bytes.

#include "CertService.h"

#include <QTest>

using namespace certservice;

class tst_Utilities : public QObject {
    Q_OBJECT

private slots:
    void binaryToHex_data();
    void binaryToHex();
};

void tst_Utilities::binaryToHex_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("hex");
    QTest::newRow("empty") << QByteArray() << QString();
    // The bytes 00 and 0A must keep both their digits, giving 000A and not 0A or A, and FF and 80,
    // which are negative as signed chars, must come out as two digits and not as a sign-extended
    // number.
    QTest::newRow("upper case, no separators") << QByteArray::fromHex("000aff7f80") << QStringLiteral("000AFF7F80");
    QTest::newRow("MD5 length") << QByteArray::fromHex("d41d8cd98f00b204e9800998ecf8427e")
                                << QStringLiteral("D41D8CD98F00B204E9800998ECF8427E");
}

void tst_Utilities::binaryToHex() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, hex);
    QCOMPARE(CoUtilities::Create()->BinaryToHex(bytes), hex);
}

QTEST_GUILESS_MAIN(tst_Utilities)
#include "tst_utilities.moc"
