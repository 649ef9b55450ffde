#include "CoreOnly.h"

#include "SignDocument.h"

#include "DocumentSignatures.h"
#include "UseCaseSteps.h"

#include "WholeFileWriter.h"

using namespace certservice;

namespace commands {

SignDocumentResult SignDocument(const SignDocumentRequest& request, Interaction& interaction) {
    // The signature written over the document itself would replace the
    // document (a detached one would lose it altogether).
    RefuseOutputOverInput(request.document, request.output,
                          QStringLiteral("A assinatura não pode ser gravada sobre o próprio documento \"%1\": "
                                         "escolha outro arquivo de saída."));
    const PreparedSigning prepared = PrepareSigning(request.document, request.signing);

    interaction.RunWork(QStringLiteral("Assinando \"%1\"…").arg(ShownName(request.document)), [&] {
        // Written as it is made: an attached signature copies the document
        // out of its file chunk by chunk.
        WriteWholeFile(request.output, SignedMessageOf(prepared.document, prepared.signer, !request.attached),
                       FileAccess::Usual);
    });
    return {request.output, request.signing.certificate, request.attached, !prepared.servers.isEmpty()};
}

}  // namespace commands
