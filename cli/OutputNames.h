#pragma once

// The file a command writes for each input: exactly the name given with
// --out, else the input's name in --out-dir or beside the input, with the
// command's suffix added (or, for the commands that open a file, taken
// off). An existing file is replaced only with --force, and never the
// input itself.

#include <QString>
#include <QStringList>

namespace cli {

struct Arguments;

class OutputNames {
public:
    // --out is refused with more than one input; --out-dir is made when
    // missing. Throws UsageError.
    OutputNames(const Arguments& arguments, qsizetype inputCount);

    // addSuffix: appended to the input's name (".p7s"). stripSuffixes: the
    // suffixes an opened file loses (".cripto"); an input without one needs
    // --out or --out-dir, where it keeps its name. Throws UsageError for a
    // name that would replace the input or an existing file without --force.
    QString For(const QString& input, const QString& addSuffix, const QStringList& stripSuffixes = {}) const;
    // The same name, without the checks of For: what a file would be written
    // to. Throws UsageError only for an input without a suffix to take off.
    QString NameFor(const QString& input, const QString& addSuffix, const QStringList& stripSuffixes = {}) const;

private:
    QString out_;
    QString outDir_;
    bool force_ = false;
};

// Throws UsageError when something is at the name (a symbolic link too)
// and force is not given.
void RefuseToReplace(const QString& fileName, bool force);

}  // namespace cli
