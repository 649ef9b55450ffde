/*
 * Finds the signatures of a PDF, checks each over its own signed bytes, and sums them up in one
 * verdict. A signature that fails is recorded with its reason and the loop goes on, so the caller
 * gets a result for each one found.
 */
#include "CoreOnly.h"

#include "VerifyPdf.h"

#include "ExclusiveRead.h"
#include "UseCaseSteps.h"

#include <algorithm>

using namespace certservice;

namespace commands {

// Other leaves the switch for the final return, so a value matching no case also reads as an
// altered document.
QString ChangesText(PdfChangesAfter changes) {
    switch (changes) {
    case PdfChangesAfter::None:
        return QStringLiteral("cobre o documento inteiro");
    case PdfChangesAfter::OnlyLaterSignatures:
        return QStringLiteral("depois dela, só outras assinaturas");
    case PdfChangesAfter::Other:
        break;
    }
    return QStringLiteral("o documento foi alterado depois desta assinatura");
}

VerifyPdfResult VerifyPdf(const QString& document, Interaction& interaction) {
    const ContentString content = OpenContentExclusively(document);
    VerifyPdfResult result;
    interaction.RunWork(QStringLiteral("Verificando as assinaturas de \"%1\"…").arg(ShownName(document)), [&] {
        for (PdfSignatureFound& found : FindPdfSignatures(content)) {
            PdfSignatureCheck check;
            check.found = std::move(found);
            // A problem met while finding the signature skips the cryptographic check; verified
            // stays false and chain stays unfilled.
            if (!check.found.problem.isEmpty()) {
                check.failure = check.found.problem;
            } else {
                try {
                    const QList<SignerChain> chains =
                        VerifyDocumentSignatures(check.found.message, true, check.found.signedBytes);
                    // Zero signers fail here as well as two or more, which also keeps first() off
                    // an empty list.
                    if (chains.size() != 1) {
                        check.failure = QStringLiteral("A assinatura do campo \"%1\" tem %2 signatários; uma "
                                                       "assinatura de PDF tem um.")
                                            .arg(check.found.fieldName)
                                            .arg(chains.size());
                    } else {
                        check.chain = chains.first();
                        check.verified = true;
                    }
                } catch (const CertServiceError& failure) {
                    check.failure = failure.message();
                }
            }
            result.signatures.append(std::move(check));
        }
    });
    // This must precede all_of, which is true for an empty list and would report an unsigned PDF
    // as all good.
    if (result.signatures.isEmpty()) {
        throw CheckFailure(CertServiceError(ErrorKind::NotSigned,
            QStringLiteral("O PDF \"%1\" não tem assinaturas.").arg(ShownName(document))));
    }
    // With two trusted, verified signatures, the first marked OnlyLaterSignatures and the second
    // None, the result is true; a single Other makes it false.
    result.allGood = std::all_of(result.signatures.begin(), result.signatures.end(), [](const PdfSignatureCheck& c) {
        return c.verified && c.chain.trusted && c.found.changesAfter != PdfChangesAfter::Other;
    });
    return result;
}

}  // namespace commands
