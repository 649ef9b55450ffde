/*
 * Encrypts content for one recipient's certificate and decrypts such envelopes, each way in two
 * forms: one returns a ContentString, the other writes the target file piece by piece. Cipher, key
 * length, content and recipient are all set on the service's object before it encrypts.
 */
#include "CoreOnly.h"

#include "Envelopes.h"

#include "WholeFileWriter.h"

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

void WriteEnvelope(const QString& target, const ContentString& content,
                   const std::shared_ptr<ICertificate2>& recipient, int algorithm, int keyLength, MessageForm form) {
    const auto enveloped = CoEnvelopedData::Create();
    enveloped->Algorithm()->SetName(algorithm);
    enveloped->Algorithm()->SetKeyLength(keyLength);
    enveloped->SetContent(content);
    enveloped->Recipients()->Add(recipient);
    WriteProducedFile(
        target,
        [&](const PieceWriter& write) {
            // WriteInForm picks the encoding that the form needs and passes it to EncryptTo; the
            // pieces reach the file's writer through it.
            WriteInForm(form, [&](int encoding, const PieceWriter& piece) { enveloped->EncryptTo(encoding, piece); },
                        write);
        },
        FileAccess::Usual);
}

ContentString OpenedEnvelope(ContentString envelope) {
    const auto enveloped = CoEnvelopedData::Create();
    enveloped->Decrypt(std::move(envelope));
    return enveloped->Content();
}

void WriteOpenedEnvelope(const QString& target, ContentString envelope) {
    const auto enveloped = CoEnvelopedData::Create();
    // The output is the decrypted document, hence OwnerOnly where WriteEnvelope uses Usual. The
    // envelope is moved into DecryptTo, so the producer can do its work only once.
    WriteProducedFile(
        target, [&](const PieceWriter& write) { enveloped->DecryptTo(std::move(envelope), write); },
        FileAccess::OwnerOnly);
}

}  // namespace commands
