#pragma once

// IChain2 over OpenSSL's chain builder: trust anchors are the certificates of
// "Root"; intermediates come from "CA" and from the message being verified.
// Only the certificates of "Root" and "CA" whose names can stand in the chain
// are offered (and parsed); what was parsed is kept until a store changes
// (ChainStores). Validity is judged at certservice::Now(), or at the time
// the certificate or the chain is given (a signature's timestamp); there is
// no network and no revocation check.

#include "CertService.h"
#include "ChainCertificates.h"
#include "OpenSslPtr.h"

#include <QDateTime>
#include <QList>

#include <optional>

#include <vector>

namespace certservice {

class Chain final : public IChain2 {
public:
    Chain();

    // Builds as far as it can, past every error, and records each position's
    // problems. True only when no position has any.
    bool Build(const std::shared_ptr<ICertificate2>& certificate) override;
    // End entity first (item 1), then each issuer up to the root, as far as
    // the chain was built.
    std::shared_ptr<ICertificates> Certificates() const override;
    // 1 .. Count(): the TrustStatus flags of that position. 0: the flags of
    // all positions combined, the status of the chain as a whole.
    int Status(int index) const override;

    // Certificates that came with a signed message, offered as intermediates
    // (beside those of "CA") to every later Build. Each one is
    // up-referenced: the caller keeps its own reference.
    void AddExtraCertificates(const QList<X509*>& certificates);

    // Judges every later Build at this time, whatever the certificate says.
    void SetTime(const QDateTime& time) { time_ = time; }

private:
    std::optional<QDateTime> time_;
    X509StackPtr extraCertificates_;
    std::shared_ptr<ChainCertificates> certificates_;
    std::vector<int> statuses_;
};

}  // namespace certservice
