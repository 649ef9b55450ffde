// Feeds arbitrary bytes to envelope opening, as the file a user picks
// (DER, PEM or Base64 text) and as the Base64 text of those bytes, with two
// recipients' keys in "My" (RSA and EC) so that well-formed seeds reach the
// decryption. Damaged input may only ever fail with a service error.

#include "CertService.h"
#include "CertServiceError.h"
#include "FuzzRecipients.h"
#include "FuzzStores.h"
#include "ServiceEnvironment.h"
#include "StoreAdmin.h"

#include <cstddef>
#include <cstdint>

using namespace certservice;

namespace {

bool Initialise() {
    InitialiseOpenSsl();
    fuzzstores::UsePrivateStores();
    AddToStore(QStringLiteral("My"), QByteArray::fromBase64(fuzzrecipients::kRsaCertificate),
               QByteArray::fromBase64(fuzzrecipients::kRsaKey));
    AddToStore(QStringLiteral("My"), QByteArray::fromBase64(fuzzrecipients::kEcCertificate),
               QByteArray::fromBase64(fuzzrecipients::kEcKey));
    return true;
}

void Open(const QByteArray& message) {
    const auto envelope = CoEnvelopedData::Create();
    try {
        envelope->Decrypt(ContentString::FromBytes(message));
        (void)envelope->Content().Size();
    } catch (const CertServiceError&) {
        // A clear refusal is the expected answer to damaged input.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialised = Initialise();
    (void)initialised;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Open(bytes);
    Open(bytes.toBase64());
    DrainOpenSslErrors();
    return 0;
}
