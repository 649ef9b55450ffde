#pragma once

// How a certificate, and a signature's timestamp, are named in the tool's
// results.

#include "CertService.h"

#include <QJsonObject>
#include <QString>

#include <memory>

namespace cli {

// "Ana Teste (3F2A…)": the subject's simple name and the SHA-1 thumbprint.
QString Named(const certservice::ICertificate2& certificate);

// subject, simpleName, issuer, thumbprint, serialNumber, validFrom, validTo
// (ISO 8601, UTC) and hasPrivateKey.
QJsonObject CertificateJson(const certservice::ICertificate2& certificate);

// time (ISO 8601, UTC), localTime (as the text shows it), authority (its
// certificate), trusted and problem.
QJsonObject TimestampJson(const certservice::ISignatureTimestamp& timestamp);

}  // namespace cli
