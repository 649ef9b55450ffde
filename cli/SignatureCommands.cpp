// Signing, co-signing and verifying documents, over the window's command
// layer: the same signer, the same messages, the same chains.

#include "CoreOnly.h"

#include "Arguments.h"
#include "Batch.h"
#include "CertificateJson.h"
#include "DocumentFiles.h"
#include "ExitCode.h"
#include "Handlers.h"
#include "Output.h"
#include "OutputNames.h"
#include "Selection.h"
#include "SigningBatch.h"
#include "TimestampOptions.h"

#include "ChainStatusText.h"
#include "DocumentSignatures.h"
#include "ExclusiveRead.h"
#include "HeldChains.h"
#include "SignerPreparation.h"
#include "TimestampText.h"
#include "TrustStatusText.h"
#include "WholeFileWriter.h"

#include <QDateTime>
#include <QJsonArray>

#include <optional>

using namespace certservice;

namespace cli {
namespace {

QString RefusalText(commands::SignerRefusal refusal) {
    switch (refusal) {
    case commands::SignerRefusal::NoPrivateKey: return QStringLiteral("não tem chave privada");
    case commands::SignerRefusal::NoKeyUsage: return QStringLiteral("não tem a extensão de uso da chave");
    case commands::SignerRefusal::NoDigitalSignature: return QStringLiteral("não permite assinatura digital");
    case commands::SignerRefusal::NoNonRepudiation: return QStringLiteral("não permite não-repúdio");
    case commands::SignerRefusal::None: break;
    }
    return {};
}

// The signing certificate of "My", read-only as the window's signing
// opens it, refused before any file when it may not sign.
commands::SelectedCertificate SigningCertificate(const Arguments& arguments) {
    if (!arguments.Has(QStringLiteral("--cert"))) {
        throw UsageError(QStringLiteral("Escolha o certificado de \"My\" com --cert N (a posição de `list My`) ou "
                                        "--cert IMPRESSÃO-DIGITAL."));
    }
    commands::SelectedCertificate chosen =
        ChooseCertificate(QStringLiteral("My"), StoreOpenMode::ReadOnly, arguments.Value(QStringLiteral("--cert")));
    const commands::SignerRefusal refusal = commands::RefusalOf(*chosen.certificate);
    if (refusal != commands::SignerRefusal::None) {
        throw UsageError(QStringLiteral("O certificado %1 %2. Escolha outro certificado.")
                             .arg(Named(*chosen.certificate), RefusalText(refusal)));
    }
    return chosen;
}

// The window's signer, but carrying the signer's chain up to the root (not
// included: the verifier must trust it already), so that openssl, certtool
// and cmsutil can build the chain from the message and the root alone.
// --signer-only gives the window's choice: the end-entity certificate only.
std::shared_ptr<ISigner2> ToolSigner(const std::shared_ptr<ICertificate2>& certificate, const QString& documentPath,
                                     const QDateTime& signingTime, const Arguments& arguments) {
    const auto signer = commands::PrepararSignatario(certificate, documentPath, signingTime);
    if (!arguments.Has(QStringLiteral("--signer-only"))) {
        signer->SetOptions(IncludeOption::ChainExceptRoot);
    }
    return signer;
}

// The statuses of every position of a signer's chain, as the window's
// verification reports a problem: TextoDoStatus of the whole value, and
// the text of each flag where several are set.
QJsonArray ChainOf(const std::shared_ptr<ICertificate2>& signer, QStringList& lines) {
    const auto chain = CoChain::Create();
    chain->Build(signer);
    const auto certificates = chain->Certificates();
    QJsonArray positions;
    for (int j = 1; j <= certificates->Count(); ++j) {
        const auto certificate = As<ICertificate2>(certificates->Item(j));
        const int status = chain->Status(j);
        QString text = commands::TextoDoStatus(status);
        const QStringList flags = TrustStatusTexts(status);
        if (flags.size() > 1) {
            text += QStringLiteral(" (%1)").arg(flags.join(QStringLiteral("; ")));
        }
        lines << QStringLiteral("    %1. %2: %3").arg(j).arg(Named(*certificate), text);
        QJsonObject position = CertificateJson(*certificate);
        position.insert(QStringLiteral("position"), j);
        position.insert(QStringLiteral("status"), status);
        position.insert(QStringLiteral("statusText"), commands::TextoDoStatus(status));
        position.insert(QStringLiteral("statusFlags"), QJsonArray::fromStringList(flags));
        positions.append(position);
    }
    return positions;
}

// Every signature and every signer's chain, by the window's verification.
// Past reading the files, a failure is the message's (a signature that does
// not check, a damaged or foreign file): a failed check. nullopt when an
// attached reading found the signature detached.
std::optional<commands::VerifiedMessage> CheckedSignatures(const ContentString& message, bool detached,
                                                           const ContentString& document) {
    try {
        return commands::VerifyMessageWithContent(message, detached, document);
    } catch (const CertServiceError& error) {
        if (!detached && IsDetachedRefusal(error)) {
            return std::nullopt;
        }
        throw CheckFailed(error.message());
    }
}

const QString kNoContentToWrite = QStringLiteral(
    "--out e --out-dir gravam o conteúdo de uma assinatura atachada; uma assinatura destacada não o contém "
    "(o documento é o arquivo que ela cobre).");
// The suffixes an attached signature's content loses: ours (.p7s) and the
// usual one (.p7m).
const QStringList kSignedSuffixes{QStringLiteral(".p7s"), QStringLiteral(".p7m")};

}  // namespace

int Sign(const Arguments& arguments, Output& output) {
    const commands::SelectedCertificate chosen = SigningCertificate(arguments);
    const int jobs = JobsOf(arguments);
    const bool attached = arguments.Has(QStringLiteral("--attached"));
    const OutputNames names(arguments, arguments.operands.size());
    const QStringList servers = TimestampServers(arguments);
    QStringList touched = arguments.operands;
    for (const QString& file : arguments.operands) {
        touched << names.NameFor(file, QStringLiteral(".p7s"));
    }
    const SigningBatch batch(chosen.certificate, jobs, touched);
    // Made here, once: the workers do not share the chosen certificate.
    const QJsonObject signerJson = CertificateJson(*chosen.certificate);
    return RunOverFiles(arguments.operands, output, [&](const QString& file) {
        const QString target = names.For(file, QStringLiteral(".p7s"));
        const ContentString document = ReadDocument(file);
        const auto signer = ToolSigner(batch.Certificate(), file, QDateTime::currentDateTime(), arguments);
        signer->SetTimestampServers(servers);
        WriteWholeFile(target, commands::SignedMessageOf(document, signer, !attached), FileAccess::Usual);
        FileResult result;
        result.lines << QStringLiteral("assinado em \"%1\" (%2%3)")
                            .arg(target, attached ? QStringLiteral("atachada") : QStringLiteral("destacada"),
                                 servers.isEmpty() ? QString() : QStringLiteral(", com carimbo do tempo"));
        result.json = {{QStringLiteral("output"), target}, {QStringLiteral("attached"), attached},
                       {QStringLiteral("timestamped"), !servers.isEmpty()},
                       {QStringLiteral("signer"), signerJson}};
        return result;
    }, batch.Jobs());
}

int CoSign(const Arguments& arguments, Output& output) {
    if (arguments.Has(QStringLiteral("--document")) && arguments.operands.size() > 1) {
        throw UsageError(QStringLiteral("--document vale para uma só mensagem assinada."));
    }
    const commands::SelectedCertificate chosen = SigningCertificate(arguments);
    const QStringList servers = TimestampServers(arguments);
    // Its key unsealed once for every message, its chain found once; they
    // take turns.
    const HeldKey key(chosen.certificate);
    const HeldChains chains;
    // The signer of the co-signature, with its timestamp servers.
    const auto signerFor = [&](const QString& documentName, const QDateTime& now) {
        auto signer = ToolSigner(chosen.certificate, documentName, now, arguments);
        signer->SetTimestampServers(servers);
        return signer;
    };
    return RunOverFiles(arguments.operands, output, [&](const QString& file) {
        const QByteArray message = commands::ReadWholeFileExclusively(file);
        const QDateTime now = QDateTime::currentDateTime();
        bool detached = arguments.Has(QStringLiteral("--document"));
        QByteArray coSigned;
        if (!detached) {
            try {
                // Attached: the new signature names the message itself.
                coSigned = commands::CoSignDocument(message, false, {}, signerFor(file, now));
            } catch (const CertServiceError& error) {
                if (!IsDetachedRefusal(error)) {
                    throw;
                }
                detached = true;
            }
        }
        if (detached) {
            const QString documentName = DetachedDocumentFor(file, arguments);
            coSigned = commands::CoSignDocument(message, true, ReadDocument(documentName), signerFor(documentName, now));
        }
        // In place, and only now: every signature was checked first.
        WriteWholeFile(file, coSigned, FileAccess::Usual);
        FileResult result;
        result.lines << QStringLiteral("co-assinado (%1%2)")
                            .arg(detached ? QStringLiteral("destacada") : QStringLiteral("atachada"),
                                 servers.isEmpty() ? QString() : QStringLiteral(", com carimbo do tempo"));
        result.json = {{QStringLiteral("attached"), !detached}, {QStringLiteral("timestamped"), !servers.isEmpty()},
                       {QStringLiteral("signer"), CertificateJson(*chosen.certificate)}};
        return result;
    });
}

int Verify(const Arguments& arguments, Output& output) {
    if (arguments.Has(QStringLiteral("--document")) && arguments.operands.size() > 1) {
        throw UsageError(QStringLiteral("--document vale para uma só mensagem assinada."));
    }
    // The content of attached signatures is written only when asked for.
    const bool writeContent = arguments.Has(QStringLiteral("--out")) || arguments.Has(QStringLiteral("--out-dir"));
    if (writeContent && arguments.Has(QStringLiteral("--document"))) {
        throw UsageError(kNoContentToWrite);
    }
    const OutputNames names(arguments, arguments.operands.size());
    return RunOverFiles(arguments.operands, output, [&](const QString& file) {
        const QString target = writeContent ? names.For(file, QString(), kSignedSuffixes) : QString();
        const ContentString message = ReadDocument(file);
        bool detached = arguments.Has(QStringLiteral("--document"));
        ContentString document;
        if (detached) {
            document = ReadDocument(DetachedDocumentFor(file, arguments));
        }
        std::optional<commands::VerifiedMessage> verified = CheckedSignatures(message, detached, document);
        if (!verified) {
            if (writeContent) {
                throw UsageError(kNoContentToWrite);
            }
            detached = true;
            document = ReadDocument(DetachedDocumentFor(file, arguments));
            verified = CheckedSignatures(message, detached, document);
        }
        const QList<commands::SignerChain>* chains = &verified->chains;

        FileResult result;
        result.lines << QStringLiteral("%1 assinatura(s) conferem com o documento (%2)")
                            .arg(chains->size())
                            .arg(detached ? QStringLiteral("destacada") : QStringLiteral("atachada"));
        QJsonArray signers;
        QStringList untrusted;
        for (qsizetype i = 0; i < chains->size(); ++i) {
            const commands::SignerChain& chain = (*chains)[i];
            result.lines << QStringLiteral("  signatário %1: %2: %3")
                                .arg(i + 1)
                                .arg(Named(*chain.signer), chain.trusted ? QStringLiteral("cadeia confiável")
                                                                         : QStringLiteral("Problemas com certificado."));
            QJsonObject signer = CertificateJson(*chain.signer);
            signer.insert(QStringLiteral("trusted"), chain.trusted);
            if (chain.timestamp) {
                result.lines << QStringLiteral("    carimbo do tempo: %1").arg(commands::TimestampText(*chain.timestamp));
                signer.insert(QStringLiteral("timestamp"), TimestampJson(*chain.timestamp));
            }
            signer.insert(QStringLiteral("chain"), ChainOf(chain.signer, result.lines));
            signers.append(signer);
            if (!chain.trusted) {
                untrusted << chain.signer->GetInfo(CertInfo::SubjectSimpleName);
            }
        }
        result.json = {{QStringLiteral("attached"), !detached}, {QStringLiteral("signers"), signers},
                       {QStringLiteral("trusted"), untrusted.isEmpty()}};
        if (!untrusted.isEmpty()) {
            result.code = kCheckFailed;
            result.problem = QStringLiteral("a cadeia de \"%1\" não é confiável.").arg(untrusted.join(QStringLiteral("\", \"")));
            if (writeContent) {
                result.problem += QStringLiteral(" O conteúdo não foi gravado.");
            }
        } else if (writeContent) {
            // Only content whose every signature checks and whose every
            // signer is trusted, streamed from the message's file.
            WriteWholeFile(target, verified->content, FileAccess::Usual);
            result.lines << QStringLiteral("  conteúdo gravado em \"%1\"").arg(target);
            result.json.insert(QStringLiteral("output"), target);
        }
        return result;
    }, JobsOf(arguments));
}

}  // namespace cli
