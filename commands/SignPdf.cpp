#include "CoreOnly.h"

#include "SignPdf.h"

#include "UseCaseSteps.h"

#include "PdfSignatures.h"

using namespace certservice;

namespace commands {

SignPdfResult SignPdf(const SignPdfRequest& request, Interaction& interaction) {
    // The signed copy is written beside the document, never over it: the
    // original stays as it was received.
    RefuseOutputOverInput(request.document, request.output,
                          QStringLiteral("O PDF assinado não pode ser gravado sobre o próprio documento \"%1\": "
                                         "escolha outro arquivo de saída."));
    const PreparedSigning prepared = PrepareSigning(request.document, request.signing);

    PdfSignatureMade made;
    interaction.RunWork(QStringLiteral("Assinando \"%1\"…").arg(ShownName(request.document)), [&] {
        made = certservice::SignPdf(prepared.document, prepared.signer, {request.fieldName}, request.output);
    });
    return {request.output, made.fieldName, request.signing.certificate, !prepared.servers.isEmpty()};
}

}  // namespace commands
