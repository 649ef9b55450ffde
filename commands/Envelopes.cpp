#include "CoreOnly.h"

#include "Envelopes.h"

using namespace certservice;

namespace commands {

ContentString EnvelopeFor(const ContentString& content, const std::shared_ptr<ICertificate2>& recipient,
                          int algorithm, int keyLength) {
    const auto enveloped = CoEnvelopedData::Create();
    enveloped->Algorithm()->SetName(algorithm);
    enveloped->Algorithm()->SetKeyLength(keyLength);
    enveloped->SetContent(content);
    enveloped->Recipients()->Add(recipient);
    return enveloped->Encrypt(Encoding::Base64);
}

ContentString OpenedEnvelope(ContentString envelope) {
    const auto enveloped = CoEnvelopedData::Create();
    enveloped->Decrypt(std::move(envelope));
    return enveloped->Content();
}

}  // namespace commands
