// Feeds arbitrary bytes to password decryption, as the file a user picks
// (DER, PEM or Base64 text) and as the Base64 text of those bytes, with the
// password the seeds were made with ("fuzz") and with an empty one. Damaged
// input may only ever fail with a service error.

#include "CertService.h"
#include "CertServiceError.h"
#include "ServiceEnvironment.h"

#include <cstddef>
#include <cstdint>

using namespace certservice;

namespace {

void Decrypt(const QByteArray& message, const QString& password) {
    const auto encrypted = CoEncryptedData::Create();
    try {
        encrypted->SetSecret(password, SecretType::Password);
        encrypted->Decrypt(ContentString::FromBytes(message));
        (void)encrypted->Content().Size();
    } catch (const CertServiceError&) {
        // A clear refusal is the expected answer to damaged input.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialised = (InitialiseOpenSsl(), true);
    (void)initialised;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Decrypt(bytes, QStringLiteral("fuzz"));
    Decrypt(bytes, QString());
    Decrypt(bytes.toBase64(), QStringLiteral("fuzz"));
    DrainOpenSslErrors();
    return 0;
}
