#pragma once

// The certification path of the certificate shown by the dialog: the chain the
// service builds for it now, from the root down to the certificate, with the
// status of each position.

#include "CertService.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace certservice {

struct ChainPosition {
    std::shared_ptr<const ICertificate2> certificate;
    int status = TrustStatus::NoError;  // TrustStatus flags of this position
};

struct ChainSummary {
    QList<ChainPosition> rootFirst;  // the last one is the certificate shown
    bool valid = false;
    QString buildError;  // set when no chain could be built at all

    // Every flag of every position.
    int combinedStatus() const;
    // Why the chain is not valid, in one sentence; empty when it is.
    QString problem() const;
};

// Builds the chain with CoChain (judged at Now()). A failure of the service is
// kept as buildError, with the certificate alone as its path, so the dialog
// can still show everything else.
ChainSummary SummariseChain(const std::shared_ptr<const ICertificate2>& certificate);

// "Este certificado está OK." for 0, else the status texts, one per line.
QString PositionStatusText(int status);

}  // namespace certservice
