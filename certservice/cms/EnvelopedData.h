#pragma once

// Envelopes for certificates: CMS EnvelopedData with key transport to RSA
// recipients and key agreement (ECDH, AES key wrap with padding) to EC ones.
// Opening looks for the recipient among the certificates of every store
// whose private key the user holds, "My" first.

#include "CertService.h"
#include "cms/Algorithm.h"
#include "cms/Recipients.h"

namespace certservice::cms {

class EnvelopedData final : public IEnvelopedData {
public:
    EnvelopedData();

    ContentString Content() const override { return content_; }
    void SetContent(const ContentString& content) override { content_ = content; }
    std::shared_ptr<IAlgorithm> Algorithm() const override { return algorithm_; }
    std::shared_ptr<IRecipients> Recipients() const override { return recipients_; }
    ContentString Encrypt(int encoding) override;
    void EncryptTo(int encoding, const std::function<void(QByteArrayView)>& write) override;
    // The message names its own cipher: Algorithm plays no part.
    void Decrypt(ContentString message) override;
    void DecryptTo(ContentString message, const std::function<void(QByteArrayView)>& write) override;

private:
    // Decrypts into write, or into Content() when write is nullptr.
    void Open(ContentString message, const std::function<void(QByteArrayView)>* write);
    ContentString content_;
    std::shared_ptr<cms::Algorithm> algorithm_;
    std::shared_ptr<cms::Recipients> recipients_;
};

}  // namespace certservice::cms
