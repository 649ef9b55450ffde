#include "CoreOnly.h"

#include "SignDocument.h"

#include "DocumentSignatures.h"
#include "ExclusiveRead.h"
#include "UseCaseSteps.h"

#include "Tokens.h"
#include "WholeFileWriter.h"

using namespace certservice;

namespace commands {

SignDocumentResult SignDocument(const SignDocumentRequest& request, Interaction& interaction) {
    // The signature written over the document itself would replace the
    // document (a detached one would lose it altogether).
    RefuseOutputOverInput(request.document, request.output,
                          QStringLiteral("A assinatura não pode ser gravada sobre o próprio documento \"%1\": "
                                         "escolha outro arquivo de saída."));
    const ContentString document = OpenContentExclusively(request.document);
    RefuseUnfitSigner(*request.signing.certificate);
    const QStringList servers = TimestampServersOf(request.signing);
    const auto signer = SignerOf(request.signing, request.document, QDateTime::currentDateTime(), servers);
    LogInToTokenOf(*request.signing.certificate);

    interaction.RunWork(QStringLiteral("Assinando \"%1\"…").arg(ShownName(request.document)), [&] {
        // Written as it is made: an attached signature copies the document
        // out of its file chunk by chunk.
        WriteWholeFile(request.output, SignedMessageOf(document, signer, !request.attached), FileAccess::Usual);
    });
    return {request.output, request.signing.certificate, request.attached, !servers.isEmpty()};
}

}  // namespace commands
