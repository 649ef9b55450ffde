/*
 * Splits the command line into a command, its options and its operands, and throws UsageError for
 * what does not fit. CommandName knows only the global options, so it can run before the command's
 * own are chosen; Parse then goes through the same words with both lists. Both refuse a password
 * or PIN given as an option before any other complaint about it.
 */
#include "CoreOnly.h"

#include "Arguments.h"

#include "ExitCode.h"

namespace cli {
namespace {

const OptionSpec* Find(const QString& name, const QList<OptionSpec>& commandOptions) {
    // Global options come first, so a command cannot redefine one. The result points into one of
    // the two lists and lives no longer than that list.
    for (const QList<OptionSpec>* list : {&GlobalOptions(), &commandOptions}) {
        for (const OptionSpec& option : *list) {
            if (option.name == name) {
                return &option;
            }
        }
    }
    return nullptr;
}

// A password on the command line is seen by every user of the machine (ps,
// /proc) and kept in the shell's history: it is refused by name, with the
// ways that are safe.
void RefusePasswordOption(const QString& name) {
    // Names are compared whole, so --pin is refused while --pin-fd passes. The caller cuts off any
    // "=value" first.
    if (name == QLatin1String("--pin")) {
        throw UsageError(QStringLiteral("O PIN não é aceito na linha de comando (--pin): use --pin-fd N ou --pin-env "
                                        "NOME, ou digite-o quando for pedido."));
    }
    if (name == QLatin1String("--password") || name == QLatin1String("--senha") || name == QLatin1String("-p")) {
        throw UsageError(QStringLiteral("A senha não é aceita na linha de comando (%1): use --password-fd N ou "
                                        "--password-env NOME, ou digite-a quando for pedida.")
                             .arg(name));
    }
}

}  // namespace

const QList<OptionSpec>& GlobalOptions() {
    // Built once and kept for the whole run, so pointers that Find returns into it stay valid.
    static const QList<OptionSpec> options{
        {QStringLiteral("--json"), {}, QStringLiteral("resultados em JSON na saída padrão")},
        {QStringLiteral("--yes"), {}, QStringLiteral("responde sim às perguntas (confiar numa raiz)")},
        {QStringLiteral("--no-input"), {}, QStringLiteral("não pergunta nada: falha quando uma pergunta seria feita")},
        {QStringLiteral("--verbose"), {}, QStringLiteral("mostra também o motivo técnico das falhas")},
        {QStringLiteral("--help"), {}, QStringLiteral("a ajuda do comando")},
        {QStringLiteral("--version"), {}, QStringLiteral("o nome e a versão do programa")},
    };
    return options;
}

QString CommandName(const QStringList& words) {
    for (const QString& word : words) {
        // The short form is not in the option table, so without this it would be taken for the
        // command.
        if (word == QLatin1String("-h")) {
            continue;
        }
        if (!word.startsWith(QLatin1String("--"))) {
            return word;
        }
        if (Find(word, {}) == nullptr) {
            // Comes before the general error, which quotes the whole word: for "--pin=1234" only
            // "--pin" is looked at, and the PIN is not printed.
            RefusePasswordOption(word.section(QLatin1Char('='), 0, 0));
            throw UsageError(QStringLiteral("Opção desconhecida antes do comando: %1.").arg(word));
        }
    }
    // No command among the words, as when only --version is given.
    return {};
}

Arguments Parse(const QStringList& words, const QList<OptionSpec>& commandOptions) {
    Arguments parsed;
    bool onlyOperands = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        // A lone "-" counts as an ordinary word, and after "--" so does everything else, even with
        // a leading dash.
        if (onlyOperands || word == QLatin1String("-") || !word.startsWith(QLatin1Char('-'))) {
            // The first ordinary word is the command, unless it comes after "--": "-- a b" gives
            // no command and the operands a and b.
            if (parsed.command.isEmpty() && !onlyOperands) {
                parsed.command = word;
            } else {
                parsed.operands.append(word);
            }
            continue;
        }
        if (word == QLatin1String("--")) {
            onlyOperands = true;
            continue;
        }
        // Stored under the long name, so the rest of the program has one name to look for.
        if (word == QLatin1String("-h")) {
            parsed.options.insert(QStringLiteral("--help"), QString());
            continue;
        }
        // Only the first equals sign separates, so a value may contain more of them: "--x=a=b"
        // gives the name --x and the value a=b.
        const qsizetype equals = word.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? word : word.left(equals);
        // Must come before the lookup, so that a password option gets its own explanation and not
        // the one for unknown options.
        RefusePasswordOption(name);
        const OptionSpec* option = Find(name, commandOptions);
        if (option == nullptr) {
            throw UsageError(parsed.command.isEmpty()
                                 ? QStringLiteral("Opção desconhecida: %1.").arg(name)
                                 : QStringLiteral("O comando %1 não aceita a opção %2.").arg(parsed.command, name));
        }
        QString value;
        if (option->TakesValue()) {
            // "--x=" counts as a value, an empty one. Without an equals sign the next word is
            // taken whatever it looks like, even with a leading dash, and the loop skips it.
            if (equals >= 0) {
                value = word.mid(equals + 1);
            } else if (i + 1 < words.size()) {
                value = words[++i];
            } else {
                throw UsageError(QStringLiteral("A opção %1 precisa de um valor.").arg(name));
            }
        } else if (equals >= 0) {
            throw UsageError(QStringLiteral("A opção %1 não leva valor.").arg(name));
        }
        // Only a single-valued option is refused the second time, since one of its values would be
        // lost; a plain flag may be repeated without effect.
        if (parsed.options.contains(name) && option->TakesValue() && !option->repeatable) {
            throw UsageError(QStringLiteral("A opção %1 foi dada mais de uma vez.").arg(name));
        }
        parsed.options.insert(name, value);
        // Each value is kept here in the order given, beside the entry in options.
        if (option->repeatable) {
            parsed.repeated[name].append(value);
        }
    }
    return parsed;
}

}  // namespace cli
