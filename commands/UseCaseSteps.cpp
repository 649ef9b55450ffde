/*
 * Cuts a path to its file name for labels, and throws when output and input are the same file,
 * returning silently otherwise.
 */
#include "CoreOnly.h"

#include "UseCaseSteps.h"

#include "FileNames.h"

#include <QFileInfo>

namespace commands {

QString ShownName(const QString& path) {
    return QFileInfo(path).fileName();
}

void RefuseOutputOverInput(const QString& input, const QString& output, const QString& refusal) {
    if (certservice::SameFile(input, output)) {
        throw certservice::CertServiceError(certservice::ErrorKind::UnsupportedChoice, refusal.arg(input));
    }
}

}  // namespace commands
