#include "CoreOnly.h"

#include "VerifyDocument.h"

#include "ExclusiveRead.h"
#include "UseCaseSteps.h"

#include "WholeFileWriter.h"

#include <algorithm>

using namespace certservice;

namespace commands {
namespace {

// Past reading the files, a failure is the message's (a signature that does
// not check, a damaged or foreign file). nullopt when an attached reading
// found the signature detached and the caller may try it with its
// document.
// The content is asked of the message only when it is written out: a
// message read whole would copy it.
std::optional<VerifiedMessage> Checked(const ContentString& message, bool detached, const ContentString& document,
                                       bool mayBeDetached, bool withContent) {
    try {
        if (!withContent) {
            return VerifiedMessage{VerifyDocumentSignatures(message, detached, document), {}};
        }
        return VerifyMessageWithContent(message, detached, document);
    } catch (const CertServiceError& error) {
        if (mayBeDetached && !detached && error.kind() == ErrorKind::DetachedWithoutDocument) {
            return std::nullopt;
        }
        throw CheckFailure(error);
    }
}

}  // namespace

std::optional<VerifyDocumentResult> VerifyDocument(const VerifyDocumentRequest& request, Interaction& interaction) {
    const bool writeContent = !request.contentOutput.isEmpty();
    if (writeContent && request.attached == false) {
        throw CertServiceError(ErrorKind::UnsupportedChoice, kNoContentToWrite);
    }
    if (writeContent) {
        RefuseOutputOverInput(request.message, request.contentOutput,
                              QStringLiteral("O documento não pode ser gravado sobre a própria mensagem \"%1\": "
                                             "escolha outro arquivo de saída."));
    }
    // Read in chunks by the work: an attached message of any size.
    const ContentString message = OpenContentExclusively(request.message);
    VerifyDocumentResult result;
    result.attached = request.attached.value_or(true);
    ContentString document;
    const auto readDocument = [&] {
        const std::optional<QString> name = request.detachedDocument();
        if (!name) {
            return false;
        }
        document = OpenContentExclusively(*name);
        return true;
    };
    if (!result.attached && !readDocument()) {
        return std::nullopt;
    }

    bool declined = false;
    interaction.RunWork(QStringLiteral("Verificando a assinatura de \"%1\"…").arg(ShownName(request.message)), [&] {
        std::optional<VerifiedMessage> verified =
            Checked(message, !result.attached, document, !request.attached.has_value(), writeContent);
        if (!verified) {
            if (writeContent) {
                throw CertServiceError(ErrorKind::UnsupportedChoice, kNoContentToWrite);
            }
            result.attached = false;
            if (!readDocument()) {
                declined = true;
                return;
            }
            verified = Checked(message, true, document, false, false);
        }
        result.chains = std::move(verified->chains);
        result.trusted = std::all_of(result.chains.cbegin(), result.chains.cend(),
                                     [](const SignerChain& chain) { return chain.trusted; });
        // Only content whose every signature checks and whose every signer
        // and timestamp is trusted, streamed from the message's file.
        const bool timesTrusted = std::all_of(result.chains.cbegin(), result.chains.cend(), [](const SignerChain& chain) {
            return !chain.timestamp || chain.timestamp->IsTrusted();
        });
        if (writeContent && result.trusted && timesTrusted) {
            WriteWholeFile(request.contentOutput, verified->content, FileAccess::Usual);
            result.contentWritten = request.contentOutput;
        }
    });
    if (declined) {
        return std::nullopt;
    }
    return result;
}

}  // namespace commands
