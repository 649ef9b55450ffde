// Feeds arbitrary bytes to what IStore3::Load reads a file with: the kind
// found from the content (DER, PEM, plain Base64; certificate, PKCS #7,
// PFX, serialized store), then each certificate checked as the store checks
// it before adding. A damaged file may only ever fail with a service error.

#include "CertServiceError.h"
#include "ServiceEnvironment.h"
#include "storage/CertificateFacts.h"
#include "storeio/CertificateFileReader.h"

#include <QString>

#include <cstddef>
#include <cstdint>

using namespace certservice;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialised = (InitialiseOpenSsl(), true);
    (void)initialised;
    const QByteArrayView content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The empty password takes the PFX paths that try both of its encodings;
    // the seeds' PFX files are protected by it or by none.
    for (const QString& password : {QString(), QStringLiteral("fuzz")}) {
        try {
            for (storeio::FoundCertificate& found : storeio::ReadCertificateFile(content, QStringLiteral("fuzz"), password)) {
                (void)storage::PrepareCertificate(found.der);
            }
        } catch (const CertServiceError&) {
            // A clear refusal is the expected answer to damaged input.
        }
    }
    return 0;
}
