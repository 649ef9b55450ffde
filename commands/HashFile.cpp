/*
 * Opens the file as locked content, then computes its digest inside the interaction's RunWork. A
 * file that cannot be opened fails before the work is announced.
 */
#include "CoreOnly.h"

#include "HashFile.h"

#include "ExclusiveRead.h"
#include "FileDigest.h"
#include "UseCaseSteps.h"

namespace commands {

HashFileResult HashFile(const HashFileRequest& request, Interaction& interaction) {
    const certservice::ContentString content = OpenContentExclusively(request.file);
    HashFileResult result;
    interaction.RunWork(QStringLiteral("Calculando o hash de \"%1\"…").arg(ShownName(request.file)),
                        [&] { result.digest = DigestOf(content, request.algorithm); });
    return result;
}

}  // namespace commands
