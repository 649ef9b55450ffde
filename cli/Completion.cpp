/*
 * Writes a bash completion script as one string, by putting fragments made from the command table
 * into a fixed template. The helpers each walk Commands() and return either a list of words or
 * ready case arms with their own indentation and line ends. BashCompletion fits them in, so a
 * command or option added to the table reaches the script without a change here. Nothing is
 * escaped on the way: names and choices must be plain words that mean nothing special to the
 * shell.
 */
#include "CoreOnly.h"

#include "Completion.h"

#include "CommandTable.h"

#include "StoreNames.h"

#include <QStringList>

namespace cli {
namespace {

QString NamesOf(const QList<OptionSpec>& options) {
    QStringList names;
    for (const OptionSpec& option : options) {
        names << option.name;
    }
    return names.join(QLatin1Char(' '));
}

// What follows "--option)" in the case on $prev.
QString ValueReply(const OptionSpec& option) {
    // Each reply returns from the shell function, so that the later steps do not add options or
    // files. For Nothing it returns with no candidates, as for the number after --jobs if no
    // completion is set for it.
    switch (option.completion) {
    case ValueCompletion::Files:
        return QStringLiteral("COMPREPLY=($(compgen -f -- \"$cur\")); return ;;");
    case ValueCompletion::Folders:
        return QStringLiteral("COMPREPLY=($(compgen -d -- \"$cur\")); return ;;");
    case ValueCompletion::Choices:
        return QStringLiteral("COMPREPLY=($(compgen -W \"%1\" -- \"$cur\")); return ;;")
            .arg(option.choices.join(QLatin1Char(' ')));
    case ValueCompletion::Nothing:
        break;
    }
    return QStringLiteral("return ;;");
}

// The word after an option that takes a value is that value.
QString ValueCases() {
    // Nested by command because one option can mean different values: --format offers "pkcs7
    // serialized" after export-store, but "base64 pem der" after encrypt.
    QString text;
    for (const CommandSpec& command : Commands()) {
        QString cases;
        for (const OptionSpec& option : command.options) {
            if (option.TakesValue()) {
                cases += QStringLiteral("                %1) %2\n").arg(option.name, ValueReply(option));
            }
        }
        // A command without such options, like list, gets no arm at all and the script simply goes
        // on.
        if (!cases.isEmpty()) {
            text += QStringLiteral("        %1)\n            case $prev in\n%2            esac ;;\n")
                        .arg(command.name, cases);
        }
    }
    return text;
}

QString OptionCases() {
    QString text;
    for (const CommandSpec& command : Commands()) {
        if (!command.options.isEmpty()) {
            text += QStringLiteral("        %1) options=\"%2\" ;;\n").arg(command.name, NamesOf(command.options));
        }
    }
    return text;
}

// The commands whose first operand is a store.
QString StoreCommands() {
    QStringList names;
    for (const CommandSpec& command : Commands()) {
        // Relies on the wording of the synopsis, which is also help text: changing that first word
        // would drop the command from the pattern. The result now is
        // list|show|import|export|remove|export-store.
        if (command.synopsis.startsWith(u"REPOSITÓRIO")) {
            names << command.name;
        }
    }
    return names.join(QLatin1Char('|'));
}

// Every option that takes a value, as a case pattern: the word after one is
// its value, not an operand.
QString ValueOptions() {
    QStringList names;
    for (const CommandSpec& command : Commands()) {
        for (const OptionSpec& option : command.options) {
            // Many commands share options such as --cert, so a name already collected is skipped
            // and the pattern holds it once.
            if (option.TakesValue() && !names.contains(option.name)) {
                names << option.name;
            }
        }
    }
    return names.join(QLatin1Char('|'));
}

QString StoreNames() {
    QStringList names;
    for (const certservice::storage::StoreName& store : certservice::storage::kStoreNames) {
        names << store.name.toString();
    }
    return names.join(QLatin1Char(' '));
}

}  // namespace

QString BashCompletion() {
    QStringList commands;
    for (const CommandSpec& command : Commands()) {
        commands << command.name;
    }
    // All seven strings go in with one arg() call, so text put in is not searched for places
    // again. The script's first loop leaves i at the command's position, and the operand count
    // goes on from there. With "export --password-fd 3" typed and a new word begun, i is 1, the
    // option at 2 moves i past its value at 3, and operands stays 0: stores are offered. %7 must
    // come before -*, since the first matching arm wins.
    return QStringLiteral(
               "# bash completion for chancela-cli\n"
               "# Made by \"chancela-cli completion bash\" from the tool's command table\n"
               "# (cli/CommandTable.cpp) when the tool is built.\n"
               "_chancela_cli() {\n"
               "    local cur prev command\n"
               "    cur=${COMP_WORDS[COMP_CWORD]}\n"
               "    prev=${COMP_WORDS[COMP_CWORD-1]}\n"
               "    local commands=\"%1\"\n"
               "    local global=\"%2\"\n"
               "    local i\n"
               "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
               "        case ${COMP_WORDS[i]} in\n"
               "            -*) ;;\n"
               "            *) command=${COMP_WORDS[i]}; break ;;\n"
               "        esac\n"
               "    done\n"
               "    case $command in\n"
               "%3"
               "    esac\n"
               "    if [[ -z $command ]]; then\n"
               "        COMPREPLY=($(compgen -W \"$commands $global\" -- \"$cur\"))\n"
               "        return\n"
               "    fi\n"
               "    local options=\"\"\n"
               "    case $command in\n"
               "%4"
               "    esac\n"
               "    if [[ $cur == -* ]]; then\n"
               "        COMPREPLY=($(compgen -W \"$options $global\" -- \"$cur\"))\n"
               "        return\n"
               "    fi\n"
               "    # The store is the first operand of the store commands; an\n"
               "    # option's value (--password-fd 3) is not one.\n"
               "    case $command in\n"
               "        %5)\n"
               "            local operands=0\n"
               "            for ((i = i + 1; i < COMP_CWORD; i++)); do\n"
               "                case ${COMP_WORDS[i]} in\n"
               "                    %7) i=$((i + 1)) ;;\n"
               "                    -*) ;;\n"
               "                    *) operands=$((operands + 1)) ;;\n"
               "                esac\n"
               "            done\n"
               "            if ((operands == 0)); then\n"
               "                COMPREPLY=($(compgen -W \"%6\" -- \"$cur\"))\n"
               "                return\n"
               "            fi ;;\n"
               "    esac\n"
               "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
               "}\n"
               "complete -o filenames -F _chancela_cli chancela-cli\n")
        .arg(commands.join(QLatin1Char(' ')), NamesOf(GlobalOptions()), ValueCases(), OptionCases(), StoreCommands(),
             StoreNames(), ValueOptions());
}

}  // namespace cli
