#pragma once

// Every command of the tool: its name, what it takes, its Portuguese help
// and the function that runs it. The help, the parser, and the check of the
// man page and the bash completion (tests/cli) all read this one table.

#include "Arguments.h"

#include <QList>
#include <QString>

namespace cli {

class Output;

struct CommandSpec {
    QString name;
    QString synopsis;     // what follows the name in the usage line
    QString summary;      // one line, for the list of commands
    QString description;  // the --help text after the usage line
    QList<OptionSpec> options;  // with their --help lines
    int minOperands = 0;
    int maxOperands = 0;  // -1: any number (several files)
    int (*run)(const Arguments&, Output&) = nullptr;
};

const QList<CommandSpec>& Commands();
const CommandSpec* FindCommand(const QString& name);

// "chancela-cli --help" and "chancela-cli COMMAND --help".
QString GeneralHelp();
QString HelpOf(const CommandSpec& command);

}  // namespace cli
