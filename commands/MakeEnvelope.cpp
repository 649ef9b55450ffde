/*
 * Turns a file into an envelope and an envelope back into its content. Both ways keep one order:
 * refuse an output that is the input, open the input exclusively, then do the cryptography and the
 * writing together inside RunWork, so that a cancel can stop either.
 */
#include "CoreOnly.h"

#include "MakeEnvelope.h"

#include "Envelopes.h"
#include "ExclusiveRead.h"
#include "UseCaseSteps.h"

using namespace certservice;

namespace commands {

CryptoFileResult MakeEnvelope(const MakeEnvelopeRequest& request, Interaction& interaction) {
    RefuseOutputOverInput(request.input, request.output,
                          QStringLiteral("O envelope não pode ser gravado sobre o próprio documento \"%1\": escolha "
                                         "outro arquivo de saída."));
    const ContentString content = OpenContentExclusively(request.input);
    // The work borrows the content and the request by reference, so both must stay alive until
    // RunWork returns or throws.
    interaction.RunWork(QStringLiteral("Criando o envelope de \"%1\"…").arg(ShownName(request.input)), [&] {
        // Read, encrypted and written chunk by chunk.
        WriteEnvelope(request.output, content, request.recipient, request.algorithm, request.keyLength, request.form);
    });
    return {request.output};
}

CryptoFileResult OpenEnvelope(const OpenEnvelopeRequest& request, Interaction& interaction) {
    RefuseOutputOverInput(request.input, request.output,
                          QStringLiteral("O conteúdo do envelope não pode ser gravado sobre o próprio envelope \"%1\": "
                                         "escolha outro arquivo de saída."));
    // Not const, since the work moves it on; the work can therefore run only once.
    ContentString envelope = OpenContentExclusively(request.input);
    interaction.RunWork(QStringLiteral("Abrindo o envelope \"%1\"…").arg(ShownName(request.input)), [&] {
        // Read, decrypted and written chunk by chunk, for the user alone.
        WriteOpenedEnvelope(request.output, std::move(envelope));
    });
    return {request.output};
}

}  // namespace commands
