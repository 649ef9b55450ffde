// Signing, co-signing and verifying documents: the options make the
// request of the window's use cases (commands/SignDocument.h and its kin),
// their results become lines and JSON.

#include "CoreOnly.h"

#include "Arguments.h"
#include "Batch.h"
#include "CertificateJson.h"
#include "DocumentFiles.h"
#include "ExitCode.h"
#include "Handlers.h"
#include "Output.h"
#include "OutputNames.h"
#include "Plural.h"
#include "Selection.h"
#include "SignerSelection.h"
#include "SigningBatch.h"
#include "StoreNames.h"
#include "TimestampOptions.h"
#include "ToolInteraction.h"

#include "ChainStatusText.h"
#include "CoSignDocument.h"
#include "HeldChains.h"
#include "SignDocument.h"
#include "SignPdf.h"
#include "SignerPreparation.h"
#include "TimestampText.h"
#include "TrustStatusText.h"
#include "UseCaseSteps.h"
#include "VerifyDocument.h"
#include "VerifyPdf.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

using namespace certservice;

namespace cli {
namespace {

// The document of a detached message: --document, or the file beside it.
commands::DetachedDocumentSource DocumentBeside(const QString& message, const Arguments& arguments) {
    // The lookup runs only when the returned function is called. It holds the message by value but
    // arguments by reference, so the Arguments must outlive the request.
    return [message, &arguments]() -> std::optional<QString> { return DetachedDocumentFor(message, arguments); };
}

// The statuses of every position of a signer's chain, as the window's
// verification reports a problem: TextoDoStatus of the whole value, and
// the text of each flag where several are set.
QJsonArray ChainOf(const std::shared_ptr<ICertificate2>& signer, QStringList& lines) {
    // Builds a chain of its own for the signer and walks it once for two outputs: a line per
    // position goes to the caller's lines, an object per position to the returned array. As lines
    // is appended to, the caller must have written the signer's own line before the call.
    const auto chain = CoChain::Create();
    chain->Build(signer);
    const auto certificates = chain->Certificates();
    QJsonArray positions;
    for (int j = 1; j <= certificates->Count(); ++j) {
        const auto certificate = As<ICertificate2>(certificates->Item(j));
        const int status = chain->Status(j);
        QString text = commands::TextoDoStatus(status);
        const QStringList flags = TrustStatusTexts(status);
        // With no flag or just one, the status text stands alone; from two on, their texts follow
        // it in brackets, as in "text (a; b)".
        if (flags.size() > 1) {
            text += QStringLiteral(" (%1)").arg(flags.join(QStringLiteral("; ")));
        }
        lines << QStringLiteral("    %1. %2: %3").arg(j).arg(Named(*certificate), text);
        QJsonObject position = CertificateJson(*certificate);
        position.insert(QStringLiteral("position"), j);
        position.insert(QStringLiteral("status"), status);
        position.insert(QStringLiteral("statusText"), commands::TextoDoStatus(status));
        position.insert(QStringLiteral("statusFlags"), QJsonArray::fromStringList(flags));
        position.insert(QStringLiteral("statusCodes"), QJsonArray::fromStringList(TrustStatusCodes(status)));
        positions.append(position);
    }
    return positions;
}

}  // namespace

// Signs each operand into a signature file, possibly on several workers. What holds for the whole
// command (signer, jobs, timestamp servers) is settled once, before the first file is signed; only
// the request and the output name are made per file.
int Sign(const Arguments& arguments, Output& output) {
    const commands::SelectedCertificate chosen = ChooseSigner(arguments, output, true);
    const int jobs = JobsOf(arguments);
    const bool attached = arguments.Has(QStringLiteral("--attached"));
    const OutputNames names(arguments, arguments.operands.size());
    const QStringList servers = TimestampServers(arguments);
    // The paths the command reads and writes: the operands first, then a signature name for each,
    // so two operands make four entries. Inputs belong in the list too, because one operand's
    // signature may have the name of another operand. The batch's AllDifferent then decides
    // whether the outputs count as independent below.
    QStringList touched = arguments.operands;
    for (const QString& file : arguments.operands) {
        touched << names.NameFor(file, commands::kSignatureSuffix);
    }
    const SigningBatch batch(chosen.certificate, jobs, touched);
    // Made here, once: the workers do not share the chosen certificate.
    const QJsonObject signerJson = CertificateJson(*chosen.certificate);
    // The lambda refers to this function's locals, batch among them, so they must live until
    // RunOverFiles has finished with every file.
    return RunOverFiles(arguments.operands, output, [&](const QString& file) {
        commands::SignDocumentRequest request;
        request.document = file;
        request.output = names.For(file, commands::kSignatureSuffix);
        request.attached = attached;
        // Asked of the batch for each file, not taken from chosen, because the workers must not
        // share that certificate object.
        request.signing = ToolSigning(batch.Certificate(), arguments, servers);
        const commands::SignDocumentResult signedDocument = commands::SignDocument(request, CommandInteraction());
        FileResult result;
        // All three strings go in with one arg call, so a path that contains %2 is shown as it is.
        // A detached signature with a timestamp ends in "(destacada, com carimbo do tempo)".
        result.lines << QStringLiteral("assinado em \"%1\" (%2%3)")
                            .arg(signedDocument.output,
                                 signedDocument.attached ? QStringLiteral("atachada") : QStringLiteral("destacada"),
                                 signedDocument.timestamped ? QStringLiteral(", com carimbo do tempo") : QString());
        result.json = {{QStringLiteral("output"), signedDocument.output},
                       {QStringLiteral("attached"), signedDocument.attached},
                       {QStringLiteral("timestamped"), signedDocument.timestamped},
                       {QStringLiteral("signer"), signerJson}};
        return result;
    }, batch.Jobs(), batch.AllDifferent() ? Outputs::Independent : Outputs::Dependent);
}

int CoSign(const Arguments& arguments, Output& output) {
    // One document cannot serve several messages. The refusal comes before the signer is chosen,
    // so no certificate is looked up for a command that cannot run.
    if (arguments.Has(QStringLiteral("--document")) && arguments.operands.size() > 1) {
        throw UsageError(QStringLiteral("--document vale para uma só mensagem assinada."));
    }
    const commands::SelectedCertificate chosen = ChooseSigner(arguments, output, true);
    const QStringList servers = TimestampServers(arguments);
    // Its key unsealed once for every message, its chain found once; they
    // take turns.
    const HeldKey key(chosen.certificate);
    // Neither chains nor key is named again below; they work by being alive while the messages are
    // signed. Keep them as named variables in this scope: a temporary would end before the first
    // message.
    const HeldChains chains;
    return RunOverFiles(arguments.operands, output, [&](const QString& file) {
        commands::CoSignDocumentRequest request;
        request.message = file;
        // With --document the message is detached; without, as it is.
        if (arguments.Has(QStringLiteral("--document"))) {
            request.attached = false;
        }
        request.detachedDocument = DocumentBeside(file, arguments);
        request.signing = ToolSigning(chosen.certificate, arguments, servers);
        const commands::CoSignDocumentResult coSigned = *commands::CoSignDocument(request, CommandInteraction());
        FileResult result;
        result.lines << QStringLiteral("coassinado (%1%2)")
                            .arg(coSigned.attached ? QStringLiteral("atachada") : QStringLiteral("destacada"),
                                 coSigned.timestamped ? QStringLiteral(", com carimbo do tempo") : QString());
        result.json = {{QStringLiteral("attached"), coSigned.attached},
                       {QStringLiteral("timestamped"), coSigned.timestamped},
                       {QStringLiteral("signer"), CertificateJson(*chosen.certificate)}};
        return result;
    });
}

// Checks each message in two stages. VerifyDocument decides whether the signatures fit the
// document, and its CheckFailure ends that file; trust in chains and timestamps is judged here
// from its result, so every signer is still reported in full when one of them is not trusted.
int Verify(const Arguments& arguments, Output& output) {
    if (arguments.Has(QStringLiteral("--document")) && arguments.operands.size() > 1) {
        throw UsageError(QStringLiteral("--document vale para uma só mensagem assinada."));
    }
    // The content of attached signatures is written only when asked for.
    const bool writeContent = arguments.Has(QStringLiteral("--out")) || arguments.Has(QStringLiteral("--out-dir"));
    // A detached message carries no content, so naming its document and asking for its content
    // contradict each other.
    if (writeContent && arguments.Has(QStringLiteral("--document"))) {
        throw UsageError(commands::kNoContentToWrite);
    }
    const OutputNames names(arguments, arguments.operands.size());
    return RunOverFiles(arguments.operands, output, [&](const QString& file) {
        commands::VerifyDocumentRequest request;
        request.message = file;
        request.contentOutput = writeContent ? names.For(file, QString(), commands::kSignedMessageSuffixes) : QString();
        if (arguments.Has(QStringLiteral("--document"))) {
            request.attached = false;
        }
        request.detachedDocument = DocumentBeside(file, arguments);
        std::optional<commands::VerifyDocumentResult> verified;
        try {
            verified = commands::VerifyDocument(request, CommandInteraction());
        } catch (const commands::CheckFailure& failure) {
            // The use case's failure becomes the command line's, its kind choosing the exit code;
            // other exceptions pass through this lambda.
            throw CheckFailed(failure.message(), OutcomeOf(failure.kind()).code);
        }

        FileResult result;
        result.lines << commands::Plural(verified->chains.size(), QStringLiteral("assinatura confere com o documento (%1)"),
                                         QStringLiteral("assinaturas conferem com o documento (%1)"))
                            .arg(verified->attached ? QStringLiteral("atachada") : QStringLiteral("destacada"));
        QJsonArray signers;
        QStringList untrusted;
        QStringList untrustedTimes;  // a timestamp that vouches for nothing fails the check too
        for (qsizetype i = 0; i < verified->chains.size(); ++i) {
            const commands::SignerChain& chain = verified->chains[i];
            result.lines << QStringLiteral("  signatário %1: %2: %3")
                                .arg(i + 1)
                                .arg(Named(*chain.signer), chain.trusted ? QStringLiteral("cadeia confiável")
                                                                         : QStringLiteral("Problemas com certificado."));
            QJsonObject signer = CertificateJson(*chain.signer);
            signer.insert(QStringLiteral("trusted"), chain.trusted);
            // Without a valid signing time the key is left out of the JSON, not written empty.
            // Times are put in UTC: 10:00 at -03:00 is written as 13:00 with a Z.
            if (chain.signingTime.isValid()) {
                signer.insert(QStringLiteral("signingTime"), chain.signingTime.toUTC().toString(Qt::ISODate));
            }
            if (chain.timestamp) {
                result.lines << QStringLiteral("    carimbo do tempo: %1").arg(Visible(commands::TimestampText(*chain.timestamp)));
                signer.insert(QStringLiteral("timestamp"), TimestampJson(*chain.timestamp));
            }
            // Called after the signer's and the timestamp's lines, because it appends the chain's
            // lines straight to result.lines and they belong under that signer.
            signer.insert(QStringLiteral("chain"), ChainOf(chain.signer, result.lines));
            signers.append(signer);
            if (!chain.trusted) {
                untrusted << Visible(chain.signer->GetInfo(CertInfo::SubjectSimpleName));
            }
            if (chain.timestamp && !chain.timestamp->IsTrusted()) {
                untrustedTimes << Visible(chain.signer->GetInfo(CertInfo::SubjectSimpleName));
            }
        }
        // This "trusted" speaks of the chains alone: with trusted chains and an untrusted
        // timestamp it is true, while the exit code and problemCode below still report the
        // failure.
        result.json = {{QStringLiteral("attached"), verified->attached}, {QStringLiteral("signers"), signers},
                       {QStringLiteral("trusted"), untrusted.isEmpty()}};
        if (!untrusted.isEmpty() || !untrustedTimes.isEmpty()) {
            result.code = kCheckFailed;
            QStringList problems;
            if (!untrusted.isEmpty()) {
                problems << QStringLiteral("A cadeia de \"%1\" não é confiável.").arg(untrusted.join(QStringLiteral("\", \"")));
            }
            if (!untrustedTimes.isEmpty()) {
                problems << QStringLiteral("O carimbo do tempo de \"%1\" não é confiável.")
                                .arg(untrustedTimes.join(QStringLiteral("\", \"")));
            }
            result.problem = problems.join(QLatin1Char(' '));
            // There is room for one code, and the chain comes first: when both lists have names,
            // problem holds both sentences but the code is untrustedChain.
            result.problemCode = !untrusted.isEmpty() ? QStringLiteral("untrustedChain") : QStringLiteral("untrustedTimestamp");
            if (writeContent) {
                result.problem += QStringLiteral(" O conteúdo não foi gravado.");
            }
        } else if (!verified->contentWritten.isEmpty()) {
            result.lines << QStringLiteral("  conteúdo gravado em \"%1\"").arg(verified->contentWritten);
            result.json.insert(QStringLiteral("output"), verified->contentWritten);
        }
        return result;
    }, JobsOf(arguments));
}

namespace {

// contrato.pdf → contrato-assinado.pdf, beside it or in --out-dir; --out
// exactly. Never the input, nor an existing file without --force.
QString SignedPdfName(const Arguments& arguments, const OutputNames& names, const QString& file) {
    if (arguments.Has(QStringLiteral("--out"))) {
        return names.For(file, QString());
    }
    // Asked only for the folder; the file name is built anew below, because the mark goes before
    // the extension and not after it.
    const QFileInfo place(names.NameFor(file, QString()));
    const QFileInfo input(file);
    // Only the last extension counts: contrato.v2.pdf becomes contrato.v2-assinado.pdf. A name
    // without one gets no trailing dot: contrato becomes contrato-assinado.
    const QString suffix = input.suffix().isEmpty() ? QString() : QLatin1Char('.') + input.suffix();
    const QString base = input.completeBaseName() + commands::kSignedPdfSuffix + suffix;
    // For a bare file name path() is ".", so the comparison keeps such a name bare; with a folder,
    // docs/contrato.pdf gives docs/contrato-assinado.pdf.
    const QString name = place.filePath() == place.fileName() ? base : QDir(place.path()).filePath(base);
    // NameFor was asked about another name, so the one built here needs its own check before
    // anything is signed.
    RefuseToReplace(name, arguments.Has(QStringLiteral("--force")));
    return name;
}

}  // namespace

int SignPdf(const Arguments& arguments, Output& output) {
    const commands::SelectedCertificate chosen = ChooseSigner(arguments, output, true);
    const OutputNames names(arguments, arguments.operands.size());
    const QStringList servers = TimestampServers(arguments);
    // Its key unsealed once for every document; they take turns.
    const HeldKey key(chosen.certificate);
    const QJsonObject signerJson = CertificateJson(*chosen.certificate);
    return RunOverFiles(arguments.operands, output, [&](const QString& file) {
        commands::SignPdfRequest request;
        request.document = file;
        // Settled right before this document is signed, so the check also sees files that earlier
        // ones have just made: a/x.pdf and b/x.pdf with one --out-dir both lead to x-assinado.pdf,
        // which exists by the second's turn.
        request.output = SignedPdfName(arguments, names, file);
        request.fieldName = arguments.Value(QStringLiteral("--field"));
        request.signing = ToolSigning(chosen.certificate, arguments, servers);
        const commands::SignPdfResult signedPdf = commands::SignPdf(request, CommandInteraction());
        FileResult result;
        // The field comes from the result and not from the option, so the line and the JSON have a
        // name to show also when --field was not given.
        result.lines << QStringLiteral("assinado em \"%1\" (campo \"%2\"%3)")
                            .arg(signedPdf.output, signedPdf.fieldName,
                                 signedPdf.timestamped ? QStringLiteral(", com carimbo do tempo") : QString());
        result.json = {{QStringLiteral("output"), signedPdf.output},
                       {QStringLiteral("field"), signedPdf.fieldName},
                       {QStringLiteral("timestamped"), signedPdf.timestamped},
                       {QStringLiteral("signer"), signerJson}};
        return result;
    });
}

// Checks the signatures of each PDF. Unlike in Verify, a signature that does not check can be an
// entry of the result instead of an exception, so the others are still reported; a CheckFailure
// ends the whole file.
int VerifyPdf(const Arguments& arguments, Output& output) {
    return RunOverFiles(arguments.operands, output, [&](const QString& file) {
        commands::VerifyPdfResult verified;
        try {
            verified = commands::VerifyPdf(file, CommandInteraction());
        } catch (const commands::CheckFailure& failure) {
            throw CheckFailed(failure.message());
        }
        FileResult result;
        result.lines << commands::Plural(verified.signatures.size(), QStringLiteral("assinatura"),
                                         QStringLiteral("assinaturas"));
        QJsonArray signatures;
        QStringList failed;
        for (qsizetype i = 0; i < verified.signatures.size(); ++i) {
            const commands::PdfSignatureCheck& check = verified.signatures[i];
            const QString changes = commands::ChangesText(check.found.changesAfter);
            QJsonObject signature{{QStringLiteral("field"), check.found.fieldName},
                                  {QStringLiteral("subFilter"), check.found.subFilter},
                                  {QStringLiteral("verified"), check.verified},
                                  {QStringLiteral("changesAfter"), changes}};
            if (check.found.time.isValid()) {
                signature.insert(QStringLiteral("time"), check.found.time.toString(Qt::ISODate));
            }
            // The entry of a signature that did not verify gets an error in place of a signer. It
            // is appended here because continue skips the append at the end of the loop, and
            // check.chain is read only past this point.
            if (!check.verified) {
                result.lines << QStringLiteral("  assinatura %1 (campo \"%2\"): não verificada: %3")
                                    .arg(i + 1)
                                    .arg(check.found.fieldName, check.failure);
                signature.insert(QStringLiteral("error"), check.failure);
                failed << check.found.fieldName;
                signatures.append(signature);
                continue;
            }
            const commands::SignerChain& chain = check.chain;
            result.lines << QStringLiteral("  assinatura %1 (campo \"%2\"): %3: %4")
                                .arg(i + 1)
                                .arg(check.found.fieldName, Named(*chain.signer),
                                     chain.trusted ? QStringLiteral("cadeia confiável")
                                                   : QStringLiteral("Problemas com certificado."));
            result.lines << QStringLiteral("    %1").arg(changes);
            QJsonObject signer = CertificateJson(*chain.signer);
            signer.insert(QStringLiteral("trusted"), chain.trusted);
            if (chain.timestamp) {
                result.lines << QStringLiteral("    carimbo do tempo: %1").arg(commands::TimestampText(*chain.timestamp));
                signer.insert(QStringLiteral("timestamp"), TimestampJson(*chain.timestamp));
            }
            signer.insert(QStringLiteral("chain"), ChainOf(chain.signer, result.lines));
            signature.insert(QStringLiteral("signer"), signer);
            signatures.append(signature);
            // A verified signature still fails when its chain is not trusted or when the later
            // changes are of the kind Other; changes of other kinds are shown in the line and the
            // JSON but do not put the field on this list.
            if (!chain.trusted || check.found.changesAfter == certservice::PdfChangesAfter::Other) {
                failed << check.found.fieldName;
            }
        }
        // The verdict is allGood, taken from the use case; failed only supplies the field names
        // for the message. A new reason for allGood to be false therefore needs its fields added
        // to failed above, or the message would not name them.
        result.json = {{QStringLiteral("signatures"), signatures}, {QStringLiteral("allGood"), verified.allGood}};
        if (!verified.allGood) {
            result.code = kCheckFailed;
            result.problem = QStringLiteral("as assinaturas dos campos \"%1\" não conferem, não são confiáveis ou "
                                            "o documento foi alterado depois delas.")
                                 .arg(failed.join(QStringLiteral("\", \"")));
        }
        return result;
    });
}

}  // namespace cli
