#pragma once

// The timestamp of a verified signature (ISignatureTimestamp), shared by
// document and code signatures, and what it changes about the signer.

#include "CertService.h"

#include <QByteArrayView>

namespace certservice {

class Certificate;

namespace timestamp {

class SignatureTimestamp final : public ISignatureTimestamp {
public:
    SignatureTimestamp(QDateTime time, std::shared_ptr<Certificate> authority, QString problem);

    QDateTime Time() const override { return time_; }
    QString AuthorityName() const override;
    std::shared_ptr<ICertificate2> AuthorityCertificate() const override;
    bool IsTrusted() const override { return problem_.isEmpty(); }
    QString Problem() const override { return problem_; }

private:
    QDateTime time_;
    std::shared_ptr<Certificate> authority_;
    QString problem_;
};

// The token of a signature read and checked over its signature value, and
// its authority judged at the token's own time. Throws CertServiceError
// naming the signer when the token is damaged or is not this signature's:
// such a token is not a weaker timestamp, it is a wrong one.
std::shared_ptr<SignatureTimestamp> VerifiedTimestamp(QByteArrayView token, QByteArrayView signatureValue,
                                                      const QString& signerName);

// A trusted timestamp whose time falls inside the signer certificate's
// validity makes its chain be judged at that time: a certificate that
// expired since still signed while it was valid.
void JudgeAtTimestamp(Certificate& signer, const ISignatureTimestamp& timestamp);

}  // namespace timestamp
}  // namespace certservice
