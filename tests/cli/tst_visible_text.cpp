// The tool's one escaping of text for the terminal: every control
// character (C0, DEL, C1) is shown, never obeyed; the layout variant keeps
// the line ends and tabs the tool writes itself. Printable text, accented
// letters and the characters past C1 are left alone.

#include "Output.h"

#include <QTest>

using cli::Keep;
using cli::Visible;

class VisibleTextTest : public QObject {
    Q_OBJECT

private slots:
    void controlsShow_data();
    void controlsShow();
};

void VisibleTextTest::controlsShow_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");   // Keep::kNothing
    QTest::addColumn<QString>("layout");  // Keep::kLayout
    QTest::newRow("plain, accented") << "Conceição – €" << "Conceição – €" << "Conceição – €";
    QTest::newRow("clear screen") << "a\x1b[2Jb" << "a\\x1b[2Jb" << "a\\x1b[2Jb";
    QTest::newRow("CR, LF, tab") << "a\rb\nc\td" << "a\\rb\\nc\\td" << "a\\rb\nc\td";
    QTest::newRow("NUL, BEL, DEL") << QString::fromUtf16(u"a\u0000b\u0007c\u007f", 6) << "a\\x00b\\x07c\\x7f"
                                   << "a\\x00b\\x07c\\x7f";
    QTest::newRow("C1: CSI, NEL") << QString::fromUtf16(u"a\u009b2Jb\u0085") << "a\\x9b2Jb\\x85" << "a\\x9b2Jb\\x85";
    QTest::newRow("first past C1") << QString::fromUtf16(u"\u00a0") << QString::fromUtf16(u"\u00a0")
                                   << QString::fromUtf16(u"\u00a0");
}

void VisibleTextTest::controlsShow() {
    QFETCH(QString, text);
    QFETCH(QString, field);
    QFETCH(QString, layout);
    QCOMPARE(Visible(text), field);
    QCOMPARE(Visible(text, Keep::kLayout), layout);
    // Shown once, nothing is left to show again.
    QCOMPARE(Visible(Visible(text)), field);
}

QTEST_GUILESS_MAIN(VisibleTextTest)
#include "tst_visible_text.moc"
