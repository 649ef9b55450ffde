/*
 * Checks the Portuguese texts given for certificate chain status values. One function under test
 * takes the status as a single value and gives one text, the other splits it into flags and gives
 * a list with one text per set bit. Each _data slot fills a table, and Qt Test runs the slot of
 * the same name once per row, which fetches its columns by name. The rows share no state, so they
 * can be added or reordered freely.
 */
#include "TrustStatusText.h"

#include <QTest>

using certservice::TrustStatusText;
using certservice::TrustStatusTexts;

class tst_TrustStatusText : public QObject {
    Q_OBJECT

private slots:
    void textOfOneStatus_data();
    void textOfOneStatus();
    void textsOfCombinedStatus_data();
    void textsOfCombinedStatus();
};

void tst_TrustStatusText::textOfOneStatus_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");

    QTest::newRow("no error") << 0x0 << QStringLiteral("OK");
    QTest::newRow("not time valid") << 0x1 << QStringLiteral("Período inválido");
    QTest::newRow("not time nested") << 0x2 << QStringLiteral("Período não aninhado");
    QTest::newRow("revoked") << 0x4 << QStringLiteral("Revogado");
    QTest::newRow("signature not valid") << 0x8 << QStringLiteral("Assinatura inválida");
    QTest::newRow("not valid for usage") << 0x10 << QStringLiteral("Inválido para uso");
    QTest::newRow("untrusted root") << 0x20 << QStringLiteral("Raiz não confiável");
    QTest::newRow("revocation unknown") << 0x40 << QStringLiteral("Revogação não determinada");
    QTest::newRow("cyclic") << 0x80 << QStringLiteral("Ciclico");
    QTest::newRow("invalid extension") << 0x100 << QStringLiteral("Extensão inválida");
    QTest::newRow("invalid policy constraints") << 0x200 << QStringLiteral("inválido - Policy Constraint");
    QTest::newRow("invalid basic constraints") << 0x400 << QStringLiteral("inválido - Basic Constraint");
    QTest::newRow("invalid name constraints") << 0x800 << QStringLiteral("inválido - Name Constraint");
    QTest::newRow("unsupported name constraint") << 0x1000 << QStringLiteral("Name Constraint não suportada");
    QTest::newRow("undefined name constraint") << 0x2000 << QStringLiteral("Name Constraint não definida");
    QTest::newRow("name not permitted") << 0x4000 << QStringLiteral("Name Constraint não permitida");
    QTest::newRow("name excluded") << 0x8000 << QStringLiteral("Name Constraint excluída");
    QTest::newRow("partial chain") << 0x10000 << QStringLiteral("Cadeia parcial");
    QTest::newRow("CTL not time valid") << 0x20000 << QStringLiteral("CTL expirada");
    QTest::newRow("CTL signature not valid") << 0x40000 << QStringLiteral("Assinatura da CTL inválida");
    QTest::newRow("CTL not valid for usage") << 0x80000 << QStringLiteral("CTL não válida para uso");
    QTest::newRow("offline revocation") << 0x1000000 << QStringLiteral("Revogado (off-line)");
    QTest::newRow("no issuance chain policy") << 0x2000000 << QStringLiteral("TRUST_NO_ISSUANCE_CHAIN_POLICY");

    // Several flags are one value with no text of its own: never split.
    const QString unknown = QStringLiteral("Problema desconhecido");
    // 0x20 | 0x40 is 0x60, which equals none of the single flags above, so the lookup must compare
    // the whole value and not test bits.
    QTest::newRow("untrusted root | revocation unknown") << (0x20 | 0x40) << unknown;
    QTest::newRow("not time valid | untrusted root") << (0x1 | 0x20) << unknown;
    // 0x100000 lies in the gap between 0x80000 and 0x1000000, so a range check from lowest to
    // highest flag would not be enough.
    QTest::newRow("flag between the CTL and revocation ones") << 0x100000 << unknown;
    QTest::newRow("flag above the known ones") << 0x4000000 << unknown;
    // -1 has every bit set, the known flags included, and still counts as one unknown value.
    QTest::newRow("negative") << -1 << unknown;
}

void tst_TrustStatusText::textOfOneStatus() {
    QFETCH(int, status);
    QFETCH(QString, text);
    QCOMPARE(TrustStatusText(status), text);
}

void tst_TrustStatusText::textsOfCombinedStatus_data() {
    QTest::addColumn<int>("combined");
    QTest::addColumn<QStringList>("texts");

    // Zero differs between the two functions: "OK" as a single status, an empty list here.
    QTest::newRow("no error gives no text") << 0 << QStringList();
    QTest::newRow("one flag") << 0x20 << QStringList{QStringLiteral("Raiz não confiável")};
    // The value is 0x21. The list follows bit order, 0x1 before 0x20, whatever order the flags are
    // combined in.
    QTest::newRow("expired with untrusted root, lowest flag first")
        << (0x20 | 0x1)
        << QStringList{QStringLiteral("Período inválido"), QStringLiteral("Raiz não confiável")};
    // A bit without a text keeps its place in the list instead of being dropped: 0x10000 comes
    // first, then 0x100000 as unknown.
    QTest::newRow("unknown flag beside a known one")
        << (0x100000 | 0x10000)
        << QStringList{QStringLiteral("Cadeia parcial"), QStringLiteral("Problema desconhecido")};
    // As an int this is the most negative value. Shifting it right as a signed number would copy
    // the sign bit into the lower ones and yield more than the one text expected.
    QTest::newRow("highest bit")
        << static_cast<int>(0x80000000u) << QStringList{QStringLiteral("Problema desconhecido")};
}

void tst_TrustStatusText::textsOfCombinedStatus() {
    QFETCH(int, combined);
    QFETCH(QStringList, texts);
    // Compares length, order and exact spelling, accents included.
    QCOMPARE(TrustStatusTexts(combined), texts);
}

QTEST_APPLESS_MAIN(tst_TrustStatusText)
#include "tst_trust_status_text.moc"
