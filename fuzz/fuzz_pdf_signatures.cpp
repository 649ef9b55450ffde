// Feeds arbitrary bytes to the PDF reading of signatures (qpdf's parsing,
// the byte ranges, the revisions compared) and checks each signature found
// as the verification does, so that a damaged or hostile PDF can only ever
// fail with a service error.

#include "CertService.h"
#include "CertServiceError.h"
#include "PdfSignatures.h"
#include "ServiceEnvironment.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

using namespace certservice;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InitialiseOpenSsl();
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/fuzz_pdf_signatures-XXXXXX"));
    SetPaths({folder.filePath(QStringLiteral("data")), folder.filePath(QStringLiteral("config"))});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialised = (LLVMFuzzerInitialize(nullptr, nullptr), true);
    (void)initialised;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        for (const PdfSignatureFound& found : FindPdfSignatures(ContentString::FromBytes(bytes))) {
            if (!found.problem.isEmpty()) {
                continue;
            }
            const auto signedData = CoSignedData::Create();
            signedData->SetContent(found.signedBytes);
            try {
                signedData->Verify(found.message, true, VerifyFlag::SignatureOnly);
            } catch (const CertServiceError&) {
            }
        }
    } catch (const CertServiceError&) {
        // A clear refusal is the expected answer to damaged input.
    }
    return 0;
}
