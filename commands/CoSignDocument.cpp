#include "CoreOnly.h"

#include "CoSignDocument.h"

#include "DocumentSignatures.h"
#include "ExclusiveRead.h"
#include "UseCaseSteps.h"

#include "Tokens.h"
#include "WholeFileWriter.h"

using namespace certservice;

namespace commands {

std::optional<CoSignDocumentResult> CoSignDocument(const CoSignDocumentRequest& request, Interaction& interaction) {
    // Read now and rewritten under the same name at the end.
    const QByteArray message = ReadWholeFileExclusively(request.message);
    CoSignDocumentResult result;
    result.message = request.message;
    result.document = request.message;
    result.signer = request.signing.certificate;
    result.attached = request.attached.value_or(true);
    ContentString document;
    // The document of a detached message, read when it is known to be one.
    const auto readDocument = [&] {
        const std::optional<QString> name = request.detachedDocument();
        if (!name) {
            return false;
        }
        result.document = *name;
        document = OpenContentExclusively(*name);
        return true;
    };
    if (!result.attached && !readDocument()) {
        return std::nullopt;
    }
    RefuseUnfitSigner(*request.signing.certificate);
    const QStringList servers = TimestampServersOf(request.signing);
    result.timestamped = !servers.isEmpty();
    const QDateTime signingTime = QDateTime::currentDateTime();
    LogInToTokenOf(*request.signing.certificate);

    bool declined = false;
    interaction.RunWork(QStringLiteral("Coassinando \"%1\"…").arg(ShownName(request.message)), [&] {
        std::optional<QByteArray> coSigned;
        if (result.attached) {
            try {
                // Attached: the new signature names the message itself.
                coSigned = commands::CoSignDocument(message, false, {},
                                                    SignerOf(request.signing, result.document, signingTime, servers));
            } catch (const CertServiceError& error) {
                // Told it is attached, a detached message is the user's
                // mistake; not told, it is tried again with its document.
                if (request.attached.has_value() || error.kind() != ErrorKind::DetachedWithoutDocument) {
                    throw;
                }
                result.attached = false;
                if (!readDocument()) {
                    declined = true;
                    return;
                }
            }
        }
        if (!coSigned) {
            coSigned = commands::CoSignDocument(message, true, document,
                                                SignerOf(request.signing, result.document, signingTime, servers));
        }
        // In place, and only now: every signature was checked first.
        WriteWholeFile(request.message, *coSigned, FileAccess::Usual);
    });
    if (declined) {
        return std::nullopt;
    }
    return result;
}

}  // namespace commands
