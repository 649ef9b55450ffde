// The two file dialog objects: filter translation, the name that stays, and
// the way through the dialogs seam.

#include "FileDialogs.h"
#include "ScriptedDialogs.h"

#include <QTest>

// Runs the filter translation on its own and then the two dialog objects against ScriptedDialogs,
// which stands in for the user. A dialog test queues its answers with ExpectOpenFile or
// ExpectSaveFile before Execute(), because Execute() gets its answer from that queue. The outcome
// is read from two sides: FileName on the dialog, and AllShown() for what the picker was given.
// The scripted dialogs are declared before the dialog built on them, so they outlive it.
class FileDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void translatesTheFilterToQtsSyntax_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << "" << "";
        QTest::newRow("one entry") << "*.CER|*.cer" << "*.CER (*.cer)";
        QTest::newRow("signable files")
            << "EXE|*.exe|DLL|*.dll|OCX|*.ocx|VBS|*.vbs|CAB|*.cab|CAT|*.cat"
            << "EXE (*.exe);;DLL (*.dll);;OCX (*.ocx);;VBS (*.vbs);;CAB (*.cab);;CAT (*.cat)";
        // A semicolon between patterns becomes a space inside the parentheses, while ";;"
        // separates whole entries: two pairs in, two entries out.
        QTest::newRow("several patterns in one entry")
            << "Certificados|*.cer;*.crt|Todos|*.*" << "Certificados (*.cer *.crt);;Todos (*.*)";
        QTest::newRow("accented description") << "Repositório|*.p7b" << "Repositório (*.p7b)";
        // The filter is read in pairs of description and pattern. Three fields make one pair, and
        // "Sobra" is left without a partner.
        QTest::newRow("description without pattern is dropped") << "*.PFX|*.pfx|Sobra"
                                                                  << "*.PFX (*.pfx)";
    }

    void translatesTheFilterToQtsSyntax() {
        QFETCH(QString, filter);
        QFETCH(QString, expected);
        QCOMPARE(QtFileFilter(filter), expected);
    }

    void openDialogKeepsTheLastNameChosen() {
        ScriptedDialogs dialogs;
        OpenFileDialog dialog(dialogs, nullptr);
        dialog.Filter = QStringLiteral("*.CER|*.cer");
        // Answers are used in the order queued: a name, a cancel (std::nullopt), another name.
        dialogs.ExpectOpenFile(QStringLiteral("/tmp/a.cer"), QStringLiteral("*.CER (*.cer)"));
        dialogs.ExpectOpenFile(std::nullopt);
        dialogs.ExpectOpenFile(QStringLiteral("/tmp/b.cer"));

        QVERIFY(dialog.Execute());
        QCOMPARE(dialog.FileName, QStringLiteral("/tmp/a.cer"));
        // A cancel keeps the name chosen before.
        QVERIFY(!dialog.Execute());
        QCOMPARE(dialog.FileName, QStringLiteral("/tmp/a.cer"));
        QVERIFY(dialog.Execute());
        QCOMPARE(dialog.FileName, QStringLiteral("/tmp/b.cer"));

        // Each picker opened on the last name chosen.
        const auto& shown = dialogs.AllShown();
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown[0].initial, QString());
        QCOMPARE(shown[1].initial, QStringLiteral("/tmp/a.cer"));
        // The third picker still starts on a.cer, because the cancel before it left FileName
        // alone; b.cer is the answer to this very picker.
        QCOMPARE(shown[2].initial, QStringLiteral("/tmp/a.cer"));
    }

    void saveDialogPassesItsDefaultExtensionWithoutTheDot_data() {
        QTest::addColumn<QString>("defaultExt");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("none") << "" << "";
        QTest::newRow("with dot") << ".pfx" << "pfx";
        QTest::newRow("without dot") << "cer" << "cer";
    }

    void saveDialogPassesItsDefaultExtensionWithoutTheDot() {
        QFETCH(QString, defaultExt);
        QFETCH(QString, suffix);
        ScriptedDialogs dialogs;
        SaveFileDialog dialog(dialogs, nullptr);
        dialog.Filter = QStringLiteral("*.PFX|*.pfx");
        dialog.DefaultExt = defaultExt;
        dialog.FileName = QStringLiteral("/tmp/antes.pfx");
        // The last argument is the suffix the picker must receive: ".pfx" has to arrive as "pfx",
        // and "cer" unchanged.
        dialogs.ExpectSaveFile(QStringLiteral("/tmp/depois.pfx"), QStringLiteral("*.PFX (*.pfx)"), suffix);

        QVERIFY(dialog.Execute());
        QCOMPARE(dialog.FileName, QStringLiteral("/tmp/depois.pfx"));
        QCOMPARE(dialogs.AllShown().first().initial, QStringLiteral("/tmp/antes.pfx"));
    }

    void cancelledSaveKeepsTheName() {
        ScriptedDialogs dialogs;
        SaveFileDialog dialog(dialogs, nullptr);
        dialog.FileName = QStringLiteral("/tmp/lista");
        dialogs.ExpectSaveFile(std::nullopt, QString());
        QVERIFY(!dialog.Execute());
        QCOMPARE(dialog.FileName, QStringLiteral("/tmp/lista"));
    }
};

QTEST_MAIN(FileDialogsTest)
#include "tst_file_dialogs.moc"
