#pragma once

// The words of one call, split into the command, its options and its
// operands, against the options that command accepts.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace cli {

// One option of a command, as the parser and the help know it.
// What the bash completion offers for an option's value.
enum class ValueCompletion { Nothing, Files, Folders, Choices };

struct OptionSpec {
    QString name;   // "--out"
    QString value;  // what it takes, as the help names it: "ARQUIVO"; empty for a flag
    QString help;   // its line in --help; a second line goes on under the first
    bool repeatable = false;  // --tsa A --tsa B: every value kept, in order
    ValueCompletion completion = ValueCompletion::Nothing;
    QStringList choices{};  // for ValueCompletion::Choices, in the order offered

    bool TakesValue() const { return !value.isEmpty(); }  // --out FILE, or --out=FILE
};

struct Arguments {
    QString command;
    QStringList operands;
    QMap<QString, QString> options;  // name -> value ("" for a flag); a repeated one's last
    QMap<QString, QStringList> repeated;  // name -> every value of a repeatable option

    bool Has(const QString& name) const { return options.contains(name); }
    QString Value(const QString& name, const QString& fallback = {}) const {
        return options.value(name, fallback);
    }
    QStringList Values(const QString& name) const { return repeated.value(name); }
};

// Options every command accepts, before or after its name.
const QList<OptionSpec>& GlobalOptions();

// The command's name: the first word that is not a global option (or
// empty when there is none). Throws UsageError for an unknown option
// before it.
QString CommandName(const QStringList& words);

// Splits the words by the command's options (plus the global ones). An
// unknown option, a missing value, or a password given as an option throws
// UsageError. After "--" every word is an operand.
Arguments Parse(const QStringList& words, const QList<OptionSpec>& commandOptions);

}  // namespace cli
