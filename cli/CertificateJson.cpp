/*
 * Turns certificates and signature timestamps into the text and JSON of the tool's results.
 * TimestampJson nests CertificateJson for the authority, so signers and authorities have the same
 * members.
 */
#include "CoreOnly.h"

#include "CertificateJson.h"

#include "Output.h"
#include "TimestampText.h"

using namespace certservice;

namespace cli {

QString Named(const ICertificate2& certificate) {
    // The name is free text from the certificate, so it goes through Visible before it is printed;
    // CertificateJson keeps it as it stands.
    return QStringLiteral("%1 (%2)").arg(Visible(certificate.GetInfo(CertInfo::SubjectSimpleName)), certificate.Thumbprint());
}

QJsonObject CertificateJson(const ICertificate2& certificate) {
    return QJsonObject{
        {QStringLiteral("simpleName"), certificate.GetInfo(CertInfo::SubjectSimpleName)},
        {QStringLiteral("subject"), certificate.SubjectName()},
        {QStringLiteral("issuer"), certificate.IssuerName()},
        {QStringLiteral("thumbprint"), certificate.Thumbprint()},
        {QStringLiteral("serialNumber"), certificate.SerialNumber()},
        {QStringLiteral("validFrom"), certificate.ValidFromDate().toUTC().toString(Qt::ISODate)},
        {QStringLiteral("validTo"), certificate.ValidToDate().toUTC().toString(Qt::ISODate)},
        {QStringLiteral("hasPrivateKey"), certificate.HasPrivateKey()},
    };
}

QJsonObject TimestampJson(const certservice::ISignatureTimestamp& timestamp) {
    // The same instant is given twice: 09:00 in a zone three hours behind UTC has "time" ending in
    // T12:00:00Z, while "localTime" is for reading.
    return {{QStringLiteral("time"), timestamp.Time().toUTC().toString(Qt::ISODate)},
            {QStringLiteral("localTime"), commands::LocalTime(timestamp.Time())},
            {QStringLiteral("authority"), CertificateJson(*timestamp.AuthorityCertificate())},
            {QStringLiteral("trusted"), timestamp.IsTrusted()},
            {QStringLiteral("problem"), timestamp.Problem()}};
}

}  // namespace cli
