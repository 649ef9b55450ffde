/*
 * Turns a signature's timestamp token into an object that tells the time, the authority and what
 * is wrong with that authority, if anything. VerifiedTimestamp builds it from the token bytes;
 * JudgeAtTimestamp then uses it to set the date at which the signer's certificate is judged.
 */
#include "SignatureTimestamp.h"

#include "certificate/Certificate.h"
#include "TimestampToken.h"

namespace certservice::timestamp {

// An empty problem is what makes IsTrusted true. The authority must not be null: AuthorityName
// dereferences it.
SignatureTimestamp::SignatureTimestamp(QDateTime time, std::shared_ptr<Certificate> authority, QString problem)
    : time_(std::move(time)), authority_(std::move(authority)), problem_(std::move(problem)) {}

QString SignatureTimestamp::AuthorityName() const {
    return authority_->GetInfo(CertInfo::SubjectSimpleName);
}

std::shared_ptr<ICertificate2> SignatureTimestamp::AuthorityCertificate() const {
    return authority_;
}

std::shared_ptr<SignatureTimestamp> VerifiedTimestamp(QByteArrayView token, QByteArrayView signatureValue,
                                                      const QString& signerName) {
    TokenFacts facts;
    try {
        facts = ReadTimestampToken(token, signatureValue);
    } catch (const CertServiceError& error) {
        throw CertServiceError(error.kind(),
            QStringLiteral("O carimbo do tempo da assinatura de \"%1\" não vale para ela: %2.").arg(signerName, error.message()),
            error.detail());
    }
    // The authority's certificate at the time it signed: one that has
    // expired since still vouches for the times it gave while valid.
    QString problem = AuthorityProblem(facts.authority, facts.time);
    // The authority is moved only here, after AuthorityProblem has read it.
    return std::make_shared<SignatureTimestamp>(facts.time, std::move(facts.authority), std::move(problem));
}

void JudgeAtTimestamp(Certificate& signer, const ISignatureTimestamp& timestamp) {
    // Both ends are included. For a certificate valid from 2020 to 2023, a trusted time in 2022 is
    // used; one in 2024 leaves the signer as it was.
    if (timestamp.IsTrusted() && signer.ValidFromDate() <= timestamp.Time() && timestamp.Time() <= signer.ValidToDate()) {
        signer.SetJudgedAt(timestamp.Time());
    }
}

}  // namespace certservice::timestamp
