/*
 * Picks the certificate a signing command uses and turns each reason against it into a UsageError.
 * ChooseSigner takes it from --cert or from TheOneSigner, which scans "My" with CanSign and
 * accepts a sole match. Both ways then pass the same checks, in order: the document rules when
 * forDocuments is set, the validity period, and last the expiry warning, which is a message and
 * stops nothing. ToolSigning packs the result with the chain choice and the time-stamp servers.
 */
#include "CoreOnly.h"

#include "SignerSelection.h"

#include "ExitCode.h"
#include "Selection.h"

#include "SignerPreparation.h"
#include "SigningChoice.h"
#include "StoreNames.h"

#include "CertificateJson.h"

using namespace certservice;

namespace cli {
namespace {

// Ends the sentence "O certificado %1 %2." in ChooseSigner, so each text starts with a lower-case
// verb phrase. A value without a text here gives an empty string, and a message with no reason.
QString RefusalText(commands::SignerRefusal refusal) {
    switch (refusal) {
    case commands::SignerRefusal::NoPrivateKey: return QStringLiteral("não tem chave privada");
    case commands::SignerRefusal::NoKeyUsage: return QStringLiteral("não tem a extensão de uso da chave");
    case commands::SignerRefusal::NoDigitalSignature: return QStringLiteral("não permite assinatura digital");
    case commands::SignerRefusal::NoNonRepudiation: return QStringLiteral("não permite não repúdio");
    case commands::SignerRefusal::None: break;
    }
    return {};
}

// Documents go by PodeAssinar; code needs a private key and the code-signing usage among its EKUs.
// An empty EKU list fails the code test.
bool CanSign(const ICertificate2& certificate, bool forDocuments) {
    if (forDocuments) {
        if (!commands::PodeAssinar(certificate)) {
            return false;
        }
    } else {
        if (!certificate.HasPrivateKey()) {
            return false;
        }
        const auto ekus = certificate.ExtendedKeyUsage()->EKUs();
        bool codeSigning = false;
        for (int i = 1; i <= ekus->Count(); ++i) {
            codeSigning = codeSigning || As<IEKU>(ekus->Item(i))->Name() == EkuName::CodeSigning;
        }
        if (!codeSigning) {
            return false;
        }
    }
    return commands::WithinValidity(certificate);
}

// Without --cert: the one certificate of "My" that can sign now.
commands::SelectedCertificate TheOneSigner(bool forDocuments) {
    commands::SelectedCertificate chosen;
    chosen.store = CoStore::Create();
    chosen.store->Open(StoreLocation::CurrentUser, storage::kMyStore.toString(), StoreOpenMode::ReadOnly);
    const auto certificates = chosen.store->Certificates();
    QStringList candidates;
    // Counts from 1, and CandidateLine gets i as the position that --cert N takes.
    for (int i = 1; i <= certificates->Count(); ++i) {
        auto certificate = As<ICertificate2>(certificates->Item(i));
        if (CanSign(*certificate, forDocuments)) {
            candidates << CandidateLine(i, *certificate);
            // Each match replaces the one before, so this is meaningful only when exactly one was
            // found. The move comes last because CanSign and CandidateLine still read the
            // certificate.
            chosen.certificate = std::move(certificate);
        }
    }
    if (candidates.size() == 1) {
        return chosen;
    }
    QString refusal = QStringLiteral("Escolha o certificado de \"My\" com --cert N (a posição de `list My`) ou "
                                     "--cert IMPRESSÃO-DIGITAL.");
    if (!candidates.isEmpty()) {
        refusal += QStringLiteral(" Podem assinar:\n") + candidates.join(QLatin1Char('\n'));
    }
    throw UsageError(refusal);
}

}  // namespace

commands::SelectedCertificate ChooseSigner(const Arguments& arguments, Output& output, bool forDocuments) {
    commands::SelectedCertificate chosen =
        arguments.Has(QStringLiteral("--cert"))
            ? ChooseCertificate(storage::kMyStore.toString(), StoreOpenMode::ReadOnly,
                                arguments.Value(QStringLiteral("--cert")), true)
            : TheOneSigner(forDocuments);
    if (forDocuments) {
        // Needed for --cert, which names a certificate without putting it through CanSign.
        const commands::SignerRefusal refusal = commands::RefusalOf(*chosen.certificate);
        if (refusal != commands::SignerRefusal::None) {
            throw UsageError(QStringLiteral("O certificado %1 %2. Escolha outro certificado.")
                                 .arg(Named(*chosen.certificate), RefusalText(refusal)));
        }
    }
    // Before any file: every signature of the call would fail the same way.
    try {
        commands::RefuseOutsideValidity(*chosen.certificate);
    } catch (const CertServiceError& error) {
        throw UsageError(error.message());
    }
    if (const std::optional<QString> warning = commands::ExpiryWarning(*chosen.certificate)) {
        output.Message(*warning);
    }
    return chosen;
}

commands::SigningChoice ToolSigning(const std::shared_ptr<ICertificate2>& certificate, const Arguments& arguments,
                                    const QStringList& servers) {
    // The second value asks for the chain: true unless --signer-only was given.
    return {certificate, !arguments.Has(QStringLiteral("--signer-only")), servers};
}

}  // namespace cli
