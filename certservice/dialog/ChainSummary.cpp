/*
 * Asks the service for a certificate's chain and turns the outcome into a summary the dialog pages
 * can show. SummariseChain catches a CertServiceError and records it, and it returns at least one
 * position in either case, so its callers can index the last one. The texts are then derived from
 * the stored flags on request.
 */
#include "ChainSummary.h"

#include "TrustStatusText.h"

#include <algorithm>

namespace certservice {

int ChainSummary::combinedStatus() const {
    int combined = TrustStatus::NoError;
    for (const ChainPosition& position : rootFirst) {
        combined |= position.status;
    }
    return combined;
}

QString ChainSummary::problem() const {
    if (!buildError.isEmpty()) {
        return QStringLiteral("Não foi possível verificar este certificado: %1").arg(buildError);
    }
    if (valid) {
        return {};
    }
    // A build can report false with no flag that has a text; the sentence then ends without a
    // reason.
    const QStringList texts = TrustStatusTexts(combinedStatus());
    if (texts.isEmpty()) {
        return QStringLiteral("Não foi possível verificar este certificado.");
    }
    return QStringLiteral("Não foi possível verificar este certificado: %1.")
        .arg(texts.join(QStringLiteral(", ")));
}

ChainSummary SummariseChain(const std::shared_ptr<const ICertificate2>& certificate) {
    ChainSummary summary;
    try {
        auto chain = CoChain::Create();
        // Build only reads the certificate; the interface takes it non-const.
        summary.valid = chain->Build(std::const_pointer_cast<ICertificate2>(certificate));
        const auto certificates = chain->Certificates();
        // The service lists the certificate itself first and the root last.
        for (int index = 1; index <= certificates->Count(); ++index) {
            summary.rootFirst.append(
                {As<ICertificate2>(certificates->Item(index)), chain->Status(index)});
        }
        // Collected as certificate, intermediate, root; reversed here to root, intermediate,
        // certificate.
        std::reverse(summary.rootFirst.begin(), summary.rootFirst.end());
    } catch (const CertServiceError& error) {
        summary.valid = false;
        summary.buildError = error.message();
        // The failure may come after some positions were added, or after Build returned true, so
        // both the partial path and the verdict are discarded.
        summary.rootFirst.clear();
    }
    if (summary.rootFirst.isEmpty()) {
        summary.valid = summary.valid && summary.buildError.isEmpty();
        summary.rootFirst.append({certificate, TrustStatus::NoError});
    }
    return summary;
}

QString PositionStatusText(int status) {
    if (status == TrustStatus::NoError) {
        return QStringLiteral("Este certificado está OK.");
    }
    return TrustStatusTexts(status).join(QLatin1Char('\n'));
}

}  // namespace certservice
