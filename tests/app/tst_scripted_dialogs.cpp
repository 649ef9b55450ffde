// The scripted user every command test relies on: it answers in the order
// queued, records what was shown, and catches every surprise.

#include "ScriptedDialogs.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QTest>

using Kind = ScriptedDialogs::Kind;

// Each case queues what it expects, plays the program by calling the dialog methods, then reads
// back what was recorded.
class ScriptedDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void answersInTheOrderQueuedAndRecordsWhatWasShown() {
        ScriptedDialogs dialogs;
        // Two questions in a row with opposite answers: an answer given out of turn would show.
        dialogs.ExpectConfirm(QStringLiteral("Salvar como PKCS#7?"), true);
        dialogs.ExpectConfirm(QStringLiteral("Salvar como Base64?"), false);
        dialogs.ExpectPrompt(QStringLiteral("Senha"), QStringLiteral("Senha:"), true,
                             QStringLiteral("segredo"));
        // The same prompt as the one before, so only its place in the queue tells them apart. The
        // first gives the text, the second nullopt, as when the user cancels.
        dialogs.ExpectPrompt(QStringLiteral("Senha"), QStringLiteral("Senha:"), true, std::nullopt);
        dialogs.ExpectOpenFile(QStringLiteral("/tmp/documento.txt"), QString());
        dialogs.ExpectSaveFile(std::nullopt);
        // The carriage return is part of the message and must come back unchanged from
        // Informations() below.
        dialogs.ExpectInformation(QStringLiteral("Message digest:\rabc"));
        dialogs.ExpectError(QStringLiteral("Escolha outro certificado."));

        QCOMPARE(dialogs.Confirm(QStringLiteral("Salvar como PKCS#7?")), true);
        QCOMPARE(dialogs.Confirm(QStringLiteral("Salvar como Base64?")), false);
        QCOMPARE(dialogs.Prompt(QStringLiteral("Senha"), QStringLiteral("Senha:"), true),
                 std::optional<QString>(QStringLiteral("segredo")));
        QCOMPARE(dialogs.Prompt(QStringLiteral("Senha"), QStringLiteral("Senha:"), true), std::nullopt);
        // The initial name is not part of what was queued. It causes no problem and is only
        // recorded, to be read back below as shown[4].initial.
        QCOMPARE(dialogs.OpenFileName(QString(), QStringLiteral("/tmp/antes.txt")),
                 std::optional<QString>(QStringLiteral("/tmp/documento.txt")));
        // ExpectSaveFile() was queued without a filter, so the one passed here is accepted and
        // recorded. Scenario 4 below shows the other case, where a queued filter must match.
        QCOMPARE(dialogs.SaveFileName(QStringLiteral("*.CER (*.cer)"), QStringLiteral("cer"), QString()),
                 std::nullopt);
        dialogs.ShowInformation(QStringLiteral("Message digest:\rabc"));
        dialogs.ShowError(QStringLiteral("Escolha outro certificado."));

        // Comes before Problems() because this call is what reports expectations left unused, as
        // scenario 5 below shows.
        QVERIFY(dialogs.VerifyAllUsed());
        QVERIFY(dialogs.Problems().isEmpty());
        const auto& shown = dialogs.AllShown();
        // The indexes follow the order of the calls: 0 and 1 are the questions, 2 and 3 the
        // prompts, 4 and 5 the file pickers, 6 the information and 7 the error.
        QCOMPARE(shown.size(), 8);
        QCOMPARE(shown[2].kind, Kind::Prompt);
        QCOMPARE(shown[2].title, QStringLiteral("Senha"));
        QVERIFY(shown[2].masked);
        QCOMPARE(shown[4].initial, QStringLiteral("/tmp/antes.txt"));
        QCOMPARE(shown[5].filter, QStringLiteral("*.CER (*.cer)"));
        QCOMPARE(shown[5].defaultSuffix, QStringLiteral("cer"));
        QCOMPARE(dialogs.Informations(), QStringList{QStringLiteral("Message digest:\rabc")});
        QCOMPARE(dialogs.Errors(), QStringList{QStringLiteral("Escolha outro certificado.")});
    }

    void modalWindowIsRecordedWithoutBlocking() {
        ScriptedDialogs dialogs;
        QDialog window;
        window.setWindowTitle(QStringLiteral("Informações do certificado"));
        // The dialog is its parent and deletes it. Its text is what the record must hold as
        // content.
        auto* text = new QPlainTextEdit(&window);
        text->setPlainText(QStringLiteral("INFORMAÇÕES BÁSICAS:"));
        bool inspected = false;
        // The callback must get the very window passed to ShowModal(), so addresses are compared.
        // That lets a test look into the real window and its fields.
        dialogs.ExpectModal(QStringLiteral("Informações do certificado"), [&](QDialog& shown) {
            inspected = &shown == &window;
        });

        // Nothing here closes the window, so a real modal loop would never return.
        dialogs.ShowModal(window);
        QVERIFY(inspected);
        QVERIFY(!window.isVisible());
        QCOMPARE(dialogs.AllShown().size(), 1);
        QCOMPARE(dialogs.AllShown().first().content, QStringLiteral("INFORMAÇÕES BÁSICAS:"));
    }

    // Each surprise is reported, naming what was shown and what was queued.
    void reportsEverySurprise_data() {
        // The number selects the case in the switch of the test function. A new row needs a case
        // of its own there, or it ends in the default branch and fails.
        QTest::addColumn<int>("scenario");
        QTest::addColumn<QString>("problem");
        QTest::newRow("nothing queued") << 0
                                        << "unexpected confirmation box \"Exibir no formato padrão?\": "
                                           "nothing more was queued";
        QTest::newRow("another kind") << 1
                                      << "the program showed error box \"Falhou.\" where confirmation box "
                                         "\"Exibir no formato padrão?\" was queued (another kind)";
        QTest::newRow("another text") << 2
                                      << "the program showed error box \"Falhou.\" where error box "
                                         "\"Escolha outro certificado.\" was queued (another text)";
        // Only the echo mode differs in this row. The word "(masked)" on one side of the message
        // is what tells the two prompts apart.
        QTest::newRow("prompt not masked") << 3
                                           << "the program showed prompt \"Senha\" / \"Senha:\" where "
                                              "prompt \"Senha\" / \"Senha:\" (masked) was queued "
                                              "(another title or echo mode)";
        QTest::newRow("another filter") << 4
                                        << "the program showed open-file dialog with filter \"\" where "
                                           "open-file dialog with filter \"EXE (*.exe)\" was queued "
                                           "(another filter)";
        // The "*" stands for an expectation queued without a filter.
        QTest::newRow("left unused") << 5
                                     << "expected save-file dialog with filter \"*\", but the program "
                                        "never showed it";
        QTest::newRow("progress under another label")
            << 6
            << "the program showed progress dialog \"Cifrando \"contrato.pdf\"…\" where progress dialog "
               "\"Assinando \"contrato.pdf\"…\" was queued (another text)";
    }

    void reportsEverySurprise() {
        QFETCH(int, scenario);
        QFETCH(QString, problem);
        // RecordOnly keeps the problem in the list, where the last line of this function compares
        // it.
        ScriptedDialogs dialogs(ScriptedDialogs::OnProblem::RecordOnly);
        switch (scenario) {
        case 0:
            // With nothing queued, the question gets false, the same as a "no".
            QCOMPARE(dialogs.Confirm(QStringLiteral("Exibir no formato padrão?")), false);
            break;
        case 1:
            dialogs.ExpectConfirm(QStringLiteral("Exibir no formato padrão?"), true);
            // A box of the wrong kind gives one problem that names both sides: the error shown and
            // the question queued.
            dialogs.ShowError(QStringLiteral("Falhou."));
            break;
        case 2:
            dialogs.ExpectError(QStringLiteral("Escolha outro certificado."));
            dialogs.ShowError(QStringLiteral("Falhou."));
            break;
        case 3:
            dialogs.ExpectPrompt(QStringLiteral("Senha"), QStringLiteral("Senha:"), true,
                                 QStringLiteral("x"));
            // A surprise gets the cancel answer, so the command stops there.
            QCOMPARE(dialogs.Prompt(QStringLiteral("Senha"), QStringLiteral("Senha:"), false), std::nullopt);
            break;
        case 4:
            dialogs.ExpectOpenFile(QStringLiteral("/tmp/a.exe"), QStringLiteral("EXE (*.exe)"));
            // The queued path is not handed out when the filter differs: the program gets nullopt,
            // as if the user had cancelled.
            QCOMPARE(dialogs.OpenFileName(QString(), QString()), std::nullopt);
            break;
        case 5:
            dialogs.ExpectSaveFile(QStringLiteral("/tmp/b"));
            // The check does more than answer false: it adds the problem for the unused
            // expectation and empties the queue, so nothing is pending afterwards.
            QVERIFY(!dialogs.VerifyAllUsed());
            QCOMPARE(dialogs.Pending(), 0);
            break;
        case 6: {
            dialogs.ExpectProgress(QStringLiteral("Assinando \"contrato.pdf\"…"));
            // The work runs all the same: the caller needs its result.
            bool ran = false;
            dialogs.RunWithProgress(QStringLiteral("Cifrando \"contrato.pdf\"…"), [&ran] { ran = true; });
            // The label did not match, yet RunWithProgress() must have run the work by the time it
            // returns. A surprise here is reported without cancelling anything.
            QVERIFY(ran);
            break;
        }
        default:
            QFAIL("no such scenario");
        }
        // The whole list is compared, so a scenario that reported its surprise twice, or a second
        // one beside it, would fail as well.
        QCOMPARE(dialogs.Problems(), QStringList{problem});
    }
};

QTEST_MAIN(ScriptedDialogsTest)
#include "tst_scripted_dialogs.moc"
