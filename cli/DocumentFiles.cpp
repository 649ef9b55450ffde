/*
 * Finds the document of a detached signature from the --document option or, failing that, from the
 * signature's own name.
 */
#include "CoreOnly.h"

#include "DocumentFiles.h"

#include "Arguments.h"
#include "ExitCode.h"

#include "FileNames.h"

namespace cli {

QString DetachedDocumentFor(const QString& message, const Arguments& arguments) {
    // Returned as given, without a check that it exists.
    if (arguments.Has(QStringLiteral("--document"))) {
        return arguments.Value(QStringLiteral("--document"));
    }
    const QString suffix = QStringLiteral(".p7s");
    // The size test refuses a file called just ".p7s", which would leave no name.
    if (message.endsWith(suffix, Qt::CaseInsensitive) && message.size() > suffix.size()) {
        const QString document = message.chopped(suffix.size());
        if (certservice::IsFile(document)) {
            return document;
        }
    }
    throw InputFailure(QStringLiteral("A assinatura é destacada e o documento dela não foi encontrado: dê-o com "
                                      "--document ARQUIVO."));
}

}  // namespace cli
