// The command table is what the tool accepts. The bash completion is made
// from it ("chancela-cli completion bash", at build time); the man page is
// written by hand, for a reader. Every command and option of the table must
// be offered by the completion (run by bash itself) and described by the man
// page, and neither may name one the table does not have. A new option goes
// into the table, and this test names the man page's entry that still lacks
// it.

#include "Arguments.h"
#include "CommandTable.h"

#include "SignableFiles.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace cli;

namespace {

QSet<QString> NamesOf(const QList<OptionSpec>& options) {
    QSet<QString> names;
    for (const OptionSpec& option : options) {
        names.insert(option.name);
    }
    return names;
}

QSet<QString> CommandNames() {
    QSet<QString> names;
    for (const CommandSpec& command : Commands()) {
        names.insert(command.name);
    }
    return names;
}

// What one set lacks and has too many of, sorted, for a failure message.
QString Difference(const QSet<QString>& expected, const QSet<QString>& actual) {
    QStringList missing = (expected - actual).values();
    QStringList extra = (actual - expected).values();
    missing.sort();
    extra.sort();
    return QStringLiteral("faltam: [%1]; sobram: [%2]")
        .arg(missing.join(QLatin1Char(' ')), extra.join(QLatin1Char(' ')));
}

// The completion's answer when words are on the line and the cursor is on
// the last of them, as bash would give it on Tab; run in a folder that holds
// only the files given, so no other file name comes in.
QSet<QString> Completion(const QStringList& words, const QStringList& files = {}) {
    QTemporaryDir folder;
    for (const QString& name : files) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::WriteOnly)) {
            return {QStringLiteral("(arquivo não criado)")};
        }
    }
    QProcess bash;
    bash.setWorkingDirectory(folder.path());
    const QString script = QStringLiteral(
        "source \"$1\" || exit 9; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _chancela_cli; "
        "printf '%s\\n' \"${COMPREPLY[@]}\"");
    bash.start(QStringLiteral("bash"), QStringList{QStringLiteral("--norc"), QStringLiteral("--noprofile"),
                                                   QStringLiteral("-c"), script, QStringLiteral("bash"),
                                                   QStringLiteral(CHANCELA_CLI_COMPLETION)} +
                                           words);
    if (!bash.waitForFinished(30000) || bash.exitStatus() != QProcess::NormalExit || bash.exitCode() != 0) {
        qWarning("bash: %s", bash.readAllStandardError().constData());
        return {QStringLiteral("(bash falhou)")};
    }
    QSet<QString> offered;
    for (const QString& word : QString::fromUtf8(bash.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (!word.isEmpty()) {
            offered.insert(word);
        }
    }
    return offered;
}

// The man page as its reader finds things in it: each command's entry under
// COMANDOS, the OPÇÕES section, and the options each part names. roff's
// escaped hyphens and font changes are undone first.
struct ManPage {
    QMap<QString, QString> commands;  // name -> the entry's text
    QString options;                  // the OPÇÕES section
    QString whole;
};

ManPage ReadManPage() {
    QFile file(QStringLiteral(CHANCELA_CLI_MAN));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    ManPage page;
    static const QRegularExpression kFontChange(QStringLiteral("\\\\f[BIRP]"));
    page.whole = QString::fromUtf8(file.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    page.whole.remove(kFontChange);
    static const QRegularExpression kEntryHead(QStringLiteral("^\\.(?:B|BI|BR)\\s+(\\S+)"));
    QString section;
    QString command;
    bool headNext = false;
    for (const QString& line : page.whole.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String(".SH "))) {
            section = line.mid(4).trimmed();
            command.clear();
            continue;
        }
        if (section == u"COMANDOS") {
            if (line == QLatin1String(".TP")) {
                headNext = true;
                command.clear();
                continue;
            }
            if (headNext) {
                headNext = false;
                const QRegularExpressionMatch head = kEntryHead.match(line);
                command = head.hasMatch() ? head.captured(1) : QStringLiteral("(entrada sem nome: %1)").arg(line);
            }
            if (!command.isEmpty()) {
                page.commands[command] += line + QLatin1Char('\n');
            }
        } else if (section == u"OPÇÕES") {
            page.options += line + QLatin1Char('\n');
        }
    }
    return page;
}

QSet<QString> OptionsNamedIn(const QString& text) {
    static const QRegularExpression kOption(QStringLiteral("(?<![\\w-])--[a-z][a-z0-9-]*"));
    QSet<QString> names;
    for (const QRegularExpressionMatch& match : kOption.globalMatch(text)) {
        names.insert(match.captured());
    }
    return names;
}

}  // namespace

class tst_CliReference : public QObject {
    Q_OBJECT

    // One row per command of the table.
    static void CommandRows() {
        QTest::addColumn<QString>("command");
        for (const CommandSpec& command : Commands()) {
            QTest::newRow(qPrintable(command.name)) << command.name;
        }
    }

private slots:
    void completionOffersTheCommands() {
        const QSet<QString> expected = CommandNames() + NamesOf(GlobalOptions());
        const QSet<QString> offered = Completion({QStringLiteral("chancela-cli"), QString()});
        QVERIFY2(offered == expected, qPrintable(QStringLiteral("chancela-cli.bash, os comandos: ") +
                                                 Difference(expected, offered)));
    }

    // After the command, "--" and Tab offer exactly its options and the
    // global ones.
    void completionOffersTheOptionsOfEachCommand_data() { CommandRows(); }
    void completionOffersTheOptionsOfEachCommand() {
        QFETCH(QString, command);
        const CommandSpec* entry = FindCommand(command);
        QVERIFY(entry != nullptr);
        const QSet<QString> expected = NamesOf(entry->options) + NamesOf(GlobalOptions());
        const QSet<QString> offered = Completion({QStringLiteral("chancela-cli"), command, QStringLiteral("--")});
        QVERIFY2(offered == expected, qPrintable(QStringLiteral("chancela-cli.bash, as opções de %1: ").arg(command) +
                                                 Difference(expected, offered)));
    }

    // The word after an option that takes a value is that value, not
    // another option; after a flag the options come again.
    void completionKnowsWhichOptionsTakeAValue_data() { CommandRows(); }
    void completionKnowsWhichOptionsTakeAValue() {
        QFETCH(QString, command);
        const CommandSpec* entry = FindCommand(command);
        QVERIFY(entry != nullptr);
        const QSet<QString> all = NamesOf(entry->options) + NamesOf(GlobalOptions());
        for (const OptionSpec& option : entry->options) {
            const QSet<QString> offered =
                Completion({QStringLiteral("chancela-cli"), command, option.name, QStringLiteral("--")});
            if (option.TakesValue()) {
                QVERIFY2(!offered.intersects(all),
                         qPrintable(QStringLiteral("chancela-cli.bash: %1 %2 leva um valor (%3), mas a completação "
                                                   "oferece opções depois dela")
                                        .arg(command, option.name, option.value)));
            } else {
                QVERIFY2(offered == all, qPrintable(QStringLiteral("chancela-cli.bash, depois de %1 %2: ")
                                                        .arg(command, option.name) +
                                                    Difference(all, offered)));
            }
        }
    }

    // After an option's value comes what the command's synopsis puts
    // there: a value is no operand, so a store command still wants its
    // store, and a file operand is offered file names.
    void completionAfterAnOptionsValue_data() {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("offered");
        const QStringList stores{QStringLiteral("My"), QStringLiteral("AddressBook"), QStringLiteral("CA"),
                                 QStringLiteral("Root")};
        const QStringList files{QStringLiteral("chave.pfx")};
        QTest::newRow("import, the store after --password-fd N") << QStringList{"import", "--password-fd", "3", ""} << stores;
        QTest::newRow("import, files after the store and --password-fd N")
            << QStringList{"import", "My", "--password-fd", "3", ""} << files;
        QTest::newRow("export-store, the store after --format F") << QStringList{"export-store", "--format", "pkcs7", ""}
                                                                  << stores;
        QTest::newRow("encrypt, files after --password-fd N") << QStringList{"encrypt", "--password-fd", "3", ""} << files;
        QTest::newRow("sign, files after --jobs N and --cert C")
            << QStringList{"sign", "--jobs", "4", "--cert", "1", ""} << files;
    }
    void completionAfterAnOptionsValue() {
        QFETCH(QStringList, words);
        QFETCH(QStringList, offered);
        const QSet<QString> expected(offered.begin(), offered.end());
        QCOMPARE(Completion(QStringList{QStringLiteral("chancela-cli")} + words, {QStringLiteral("chave.pfx")}), expected);
    }

    void manPageDescribesTheCommands() {
        const ManPage page = ReadManPage();
        QVERIFY2(!page.whole.isEmpty(), CHANCELA_CLI_MAN);
        const QSet<QString> described(page.commands.keyBegin(), page.commands.keyEnd());
        QVERIFY2(described == CommandNames(), qPrintable(QStringLiteral("chancela-cli.1, os comandos em COMANDOS: ") +
                                                         Difference(CommandNames(), described)));
        const QSet<QString> global = NamesOf(GlobalOptions());
        const QSet<QString> inOptions = OptionsNamedIn(page.options);
        QVERIFY2(inOptions.contains(global), qPrintable(QStringLiteral("chancela-cli.1, as opções de todos os comandos "
                                                                       "em OPÇÕES: ") +
                                                        Difference(global, inOptions & global)));
    }

    // Each option of a command is in the command's entry or in OPÇÕES; an
    // entry names only options its command has, and OPÇÕES only options
    // some command has.
    void manPageDescribesTheOptionsOfEachCommand_data() { CommandRows(); }
    void manPageDescribesTheOptionsOfEachCommand() {
        QFETCH(QString, command);
        const CommandSpec* entry = FindCommand(command);
        QVERIFY(entry != nullptr);
        const ManPage page = ReadManPage();
        QVERIFY2(page.commands.contains(command), qPrintable(QStringLiteral("chancela-cli.1 não descreve %1").arg(command)));
        const QSet<QString> own = NamesOf(entry->options);
        const QSet<QString> inEntry = OptionsNamedIn(page.commands.value(command));
        const QSet<QString> described = inEntry + OptionsNamedIn(page.options);
        QVERIFY2(described.contains(own),
                 qPrintable(QStringLiteral("chancela-cli.1, as opções de %1 (na entrada ou em OPÇÕES): ").arg(command) +
                            Difference(own, described & own)));
        const QSet<QString> known = own + NamesOf(GlobalOptions());
        QVERIFY2(known.contains(inEntry), qPrintable(QStringLiteral("chancela-cli.1, a entrada de %1 cita opções que "
                                                                    "ele não tem: ")
                                                         .arg(command) +
                                                     Difference(inEntry & known, inEntry)));
    }

    void manPageNamesNoOptionTheToolLacks() {
        QSet<QString> known = NamesOf(GlobalOptions());
        for (const CommandSpec& command : Commands()) {
            known += NamesOf(command.options);
        }
        const QSet<QString> named = OptionsNamedIn(ReadManPage().whole);
        QVERIFY2(known.contains(named), qPrintable(QStringLiteral("chancela-cli.1 cita opções que a ferramenta não tem: ") +
                                                   Difference(named & known, named)));
    }

    // sign-code lists the kinds the service signs, in its table's order.
    void manPageListsTheSignableKinds() {
        const QString kinds =
            QStringLiteral("(%1)").arg(certservice::SignableExtensions().join(QStringLiteral(", ")));
        QVERIFY2(ReadManPage().commands.value(QStringLiteral("sign-code")).contains(kinds),
                 qPrintable(QStringLiteral("chancela-cli.1, a entrada de sign-code não lista %1").arg(kinds)));
    }
};

QTEST_GUILESS_MAIN(tst_CliReference)
#include "tst_cli_reference.moc"
