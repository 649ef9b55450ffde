#pragma once

// A signer: the certificate that signs, which of its chain goes into the
// message (IncludeOption) and the authenticated attributes it adds. The
// signers of a verified message are the same objects, filled from the
// message.

#include "Attributes.h"
#include "CertService.h"

namespace certservice {

class Signer final : public ISigner2 {
public:
    Signer();

    std::shared_ptr<ICertificate2> Certificate() const override { return certificate_; }
    void SetCertificate(const std::shared_ptr<ICertificate2>& certificate) override;
    int Options() const override { return options_; }
    // Refuses a value that is not an IncludeOption.
    void SetOptions(int options) override;
    std::shared_ptr<IAttributes> AuthenticatedAttributes() const override { return attributes_; }
    QStringList TimestampServers() const override { return timestampServers_; }
    void SetTimestampServers(const QStringList& servers) override { timestampServers_ = servers; }
    std::shared_ptr<ISignatureTimestamp> Timestamp() const override { return timestamp_; }
    void SetTimestamp(std::shared_ptr<ISignatureTimestamp> timestamp) { timestamp_ = std::move(timestamp); }

    const Attributes& attributes() const noexcept { return *attributes_; }
    Attributes& attributes() noexcept { return *attributes_; }

private:
    std::shared_ptr<ICertificate2> certificate_;
    int options_ = IncludeOption::ChainExceptRoot;
    std::shared_ptr<Attributes> attributes_;
    QStringList timestampServers_;
    std::shared_ptr<ISignatureTimestamp> timestamp_;
};

}  // namespace certservice
