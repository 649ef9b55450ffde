/*
 * Works out the output name for each input and refuses those that would overwrite something
 * unasked. The constructor checks the options once for the whole command and makes the folder. For
 * then takes a name from NameFor and puts it through two checks, while NameFor alone leaves them
 * out.
 */
#include "CoreOnly.h"

#include "OutputNames.h"

#include "Arguments.h"
#include "ExitCode.h"

#include "FileNames.h"

#include <QDir>
#include <QFileInfo>

namespace cli {

OutputNames::OutputNames(const Arguments& arguments, qsizetype inputCount)
    : out_(arguments.Value(QStringLiteral("--out"))),
      outDir_(arguments.Value(QStringLiteral("--out-dir"))),
      force_(arguments.Has(QStringLiteral("--force"))) {
    if (!out_.isEmpty() && !outDir_.isEmpty()) {
        throw UsageError(QStringLiteral("Use --out ou --out-dir, não os dois."));
    }
    if (!out_.isEmpty() && inputCount > 1) {
        throw UsageError(QStringLiteral("--out dá o nome de um só arquivo de saída; para %1 arquivos use --out-dir PASTA.")
                             .arg(inputCount));
    }
    if (!outDir_.isEmpty()) {
        const QFileInfo folder(outDir_);
        if (folder.exists() && !folder.isDir()) {
            throw UsageError(QStringLiteral("\"%1\" não é uma pasta.").arg(outDir_));
        }
        // mkpath also makes missing parent folders. This happens before any input is handled, so
        // the folder stays even if every file then fails.
        if (!folder.exists() && !QDir().mkpath(outDir_)) {
            throw InputFailure(QStringLiteral("Não foi possível criar a pasta \"%1\".").arg(outDir_));
        }
    }
}

QString OutputNames::For(const QString& input, const QString& addSuffix, const QStringList& stripSuffixes) const {
    const QString name = NameFor(input, addSuffix, stripSuffixes);
    // Comes before force_ is consulted, so --force does not lift this refusal.
    if (certservice::SameFile(input, name)) {
        throw UsageError(QStringLiteral("A saída \"%1\" seria gravada sobre a própria entrada: escolha outro nome.").arg(name));
    }
    RefuseToReplace(name, force_);
    return name;
}

QString OutputNames::NameFor(const QString& input, const QString& addSuffix, const QStringList& stripSuffixes) const {
    QString name;
    if (!out_.isEmpty()) {
        name = out_;
    } else {
        QString base = QFileInfo(input).fileName();
        if (stripSuffixes.isEmpty()) {
            base += addSuffix;
        } else {
            bool stripped = false;
            for (const QString& suffix : stripSuffixes) {
                // A file named just ".cripto" is not stripped, as nothing would be left. Case is
                // ignored: NOTA.CRIPTO gives NOTA.
                if (base.size() > suffix.size() && base.endsWith(suffix, Qt::CaseInsensitive)) {
                    base.chop(suffix.size());
                    stripped = true;
                    // One suffix at most comes off: a.cripto.cripto gives a.cripto.
                    break;
                }
            }
            // With --out-dir the name is kept whole; should that folder be the input's own, For
            // refuses the result as the input itself.
            if (!stripped && outDir_.isEmpty()) {
                throw UsageError(QStringLiteral("O nome \"%1\" não termina em %2: dê o nome de saída com --out ou uma "
                                                "pasta com --out-dir.")
                                     .arg(input, stripSuffixes.join(QStringLiteral(" nem "))));
            }
        }
        const QString folder = outDir_.isEmpty() ? QFileInfo(input).path() : outDir_;
        // QFileInfo gives "." as the path of a bare name, so a.pdf yields a.pdf.p7m and not
        // ./a.pdf.p7m.
        name = folder == QLatin1String(".") && outDir_.isEmpty() ? base : QDir(folder).filePath(base);
    }
    return name;
}

void RefuseToReplace(const QString& fileName, bool force) {
    // A symbolic link is a file of its own here, also one that points
    // nowhere: the writer replaces it, not what it points to.
    if (!force && certservice::NameIsTaken(fileName)) {
        throw UsageError(QStringLiteral("O arquivo \"%1\" já existe: use --force para substituí-lo.").arg(fileName));
    }
}

}  // namespace cli
