#include "CoreOnly.h"

#include "SignPdf.h"

#include "ExclusiveRead.h"
#include "UseCaseSteps.h"

#include "PdfSignatures.h"
#include "Tokens.h"

using namespace certservice;

namespace commands {

SignPdfResult SignPdf(const SignPdfRequest& request, Interaction& interaction) {
    // The signed copy is written beside the document, never over it: the
    // original stays as it was received.
    RefuseOutputOverInput(request.document, request.output,
                          QStringLiteral("O PDF assinado não pode ser gravado sobre o próprio documento \"%1\": "
                                         "escolha outro arquivo de saída."));
    const ContentString document = OpenContentExclusively(request.document);
    RefuseUnfitSigner(*request.signing.certificate);
    const QStringList servers = TimestampServersOf(request.signing);
    const auto signer = SignerOf(request.signing, request.document, QDateTime::currentDateTime(), servers);
    LogInToTokenOf(*request.signing.certificate);

    PdfSignatureMade made;
    interaction.RunWork(QStringLiteral("Assinando \"%1\"…").arg(ShownName(request.document)), [&] {
        made = certservice::SignPdf(document, signer, {request.fieldName}, request.output);
    });
    return {request.output, made.fieldName, request.signing.certificate, !servers.isEmpty()};
}

}  // namespace commands
