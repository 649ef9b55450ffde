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
    // Read in chunks by the work, and rewritten under the same name at the
    // end: an attached message of any size.
    const ContentString message = OpenContentExclusively(request.message);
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
    // The same certificate signing twice is most likely a slip: asked once
    // the work has shown it, before anything is written.
    bool signedBefore = false;
    std::optional<ContentString> coSigned;
    interaction.RunWork(QStringLiteral("Coassinando \"%1\"…").arg(ShownName(request.message)), [&] {
        if (result.attached) {
            try {
                // Attached: the new signature names the message itself.
                coSigned = CoSignedMessageOf(message, false, {},
                                             SignerOf(request.signing, result.document, signingTime, servers),
                                             &signedBefore);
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
            coSigned = CoSignedMessageOf(message, true, document,
                                         SignerOf(request.signing, result.document, signingTime, servers),
                                         &signedBefore);
        }
        // In place, and only now: every signature was checked first. The
        // writer locks the message itself; the copy streams from it.
        if (!signedBefore) {
            message.ReleaseLocks();
            WriteWholeFile(request.message, *coSigned, FileAccess::Usual);
        }
    });
    if (declined) {
        return std::nullopt;
    }
    if (signedBefore) {
        const QString signer = request.signing.certificate->GetInfo(CertInfo::SubjectSimpleName);
        if (!interaction.Confirm(QStringLiteral("O certificado \"%1\" já assinou \"%2\". Coassinar de novo com ele?")
                                     .arg(signer, ShownName(request.message)))) {
            throw CertServiceError(ErrorKind::RefusedByPolicy,
                                   QStringLiteral("O certificado \"%1\" já assinou \"%2\": a mensagem não foi "
                                                  "coassinada de novo.")
                                       .arg(signer, ShownName(request.message)));
        }
        interaction.RunWork(QStringLiteral("Coassinando \"%1\"…").arg(ShownName(request.message)), [&] {
            message.ReleaseLocks();
            WriteWholeFile(request.message, *coSigned, FileAccess::Usual);
        });
    }
    return result;
}

}  // namespace commands
