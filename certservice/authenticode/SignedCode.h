#pragma once

// ISignedCode: signs a file in place with an Authenticode signature and
// verifies one, through the backend the format table picks for the file.

#include "CertService.h"

namespace certservice::authenticode {

class SignedCode final : public ISignedCode {
public:
    QString FileName() const override { return fileName_; }
    void SetFileName(const QString& fileName) override { fileName_ = fileName; }
    QString Description() const override { return description_; }
    void SetDescription(const QString& description) override { description_ = description; }
    QString DescriptionURL() const override { return descriptionUrl_; }
    void SetDescriptionURL(const QString& url) override { descriptionUrl_ = url; }

    // Refuses a signer whose certificate has no private key or may not sign
    // code; the file is rewritten whole (a temporary file renamed over it),
    // so it is either signed or as it was. A PE image is read once in
    // chunks, copied to the temporary file as it is digested; other kinds
    // twice, for their digest and to copy them around the new signature. A
    // file changed meanwhile fails, and is left as it is. An empty
    // DescriptionURL takes the configured one. A signer with
    // TimestampServers gets the RFC 3161 countersignature, or the file is
    // left as it was.
    void Sign(const std::shared_ptr<ISigner2>& signer) override;
    // Recomputes the digest (one read of the file, in chunks), checks the
    // signature, its attributes and its timestamp, and builds the signer's
    // chain up to "Root" (at the time of a trusted timestamp inside the
    // signer's validity); any problem throws.
    // There is never a user interface, whatever allowUserInterface says.
    void Verify(bool allowUserInterface) override;
    // The signer of the last good Verify.
    std::shared_ptr<ISigner2> Signer() const override;

private:
    QString fileName_;
    QString description_;
    QString descriptionUrl_;
    std::shared_ptr<ISigner2> signer_;
};

}  // namespace certservice::authenticode
