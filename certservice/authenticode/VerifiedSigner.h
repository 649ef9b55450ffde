#pragma once

// The signer of a verified code signature: its certificate and the signed
// attributes it carried (signing time, document name), as ISigner2.

#include "CertService.h"

#include <optional>

namespace certservice::authenticode {

class VerifiedSigner final : public ISigner2 {
public:
    VerifiedSigner(std::shared_ptr<ICertificate2> certificate, const std::optional<QDateTime>& signingTime,
                   const QString& documentName, std::shared_ptr<ISignatureTimestamp> timestamp = nullptr);

    std::shared_ptr<ICertificate2> Certificate() const override { return certificate_; }
    void SetCertificate(const std::shared_ptr<ICertificate2>& certificate) override { certificate_ = certificate; }
    int Options() const override { return options_; }
    void SetOptions(int options) override { options_ = options; }
    std::shared_ptr<IAttributes> AuthenticatedAttributes() const override { return attributes_; }
    // A verified signature asks no server for anything.
    QStringList TimestampServers() const override { return {}; }
    void SetTimestampServers(const QStringList&) override {}
    std::shared_ptr<ISignatureTimestamp> Timestamp() const override { return timestamp_; }

private:
    std::shared_ptr<ICertificate2> certificate_;
    int options_ = IncludeOption::EndCertificateOnly;
    std::shared_ptr<IAttributes> attributes_;
    std::shared_ptr<ISignatureTimestamp> timestamp_;
};

}  // namespace certservice::authenticode
