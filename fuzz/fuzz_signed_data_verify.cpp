// Feeds arbitrary bytes to signed-message verification, attached and
// detached, and then reads what a verified message hands out (its signers,
// their certificates, attributes and timestamps, the document), so that a damaged or
// hostile message from a file can only ever fail with a service error.
//
// Input: the first byte n (0..63), then n bytes of the detached document,
// then the message. The whole input is also tried as an attached message.

#include "CertService.h"
#include "CertServiceError.h"
#include "ServiceEnvironment.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

using namespace certservice;

namespace {

// Verification looks for a signer's certificate in the stores when the
// message lacks it: private, empty stores, made once.
void UsePrivateStores() {
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/fuzz_signed_data_verify-XXXXXX"));
    SetPaths({folder.filePath(QStringLiteral("data")), folder.filePath(QStringLiteral("config"))});
}

void ReadEverything(const ISignedData& signedData) {
    (void)signedData.Content().Size();
    const auto signers = signedData.Signers();
    for (int i = 1; i <= signers->Count(); ++i) {
        const auto signer = As<ISigner2>(signers->Item(i));
        const auto certificate = signer->Certificate();
        (void)certificate->SubjectName();
        (void)certificate->GetInfo(CertInfo::SubjectSimpleName);
        (void)signer->Options();
        if (const auto timestamp = signer->Timestamp()) {
            (void)timestamp->Time();
            (void)timestamp->AuthorityName();
            (void)timestamp->Problem();
        }
        const auto attributes = signer->AuthenticatedAttributes();
        for (int j = 1; j <= attributes->Count(); ++j) {
            const auto attribute = As<IAttribute>(attributes->Item(j));
            (void)attribute->Name();
            (void)attribute->Value().toString();
        }
    }
}

void TryVerify(const QByteArray& message, bool detached, const QByteArray& document) {
    const auto signedData = CoSignedData::Create();
    if (detached) {
        signedData->SetContent(ContentString::FromBytes(document));
    }
    try {
        signedData->Verify(message, detached, VerifyFlag::SignatureOnly);
        ReadEverything(*signedData);
    } catch (const CertServiceError&) {
        // A clear refusal is the expected answer to damaged input.
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InitialiseOpenSsl();
    UsePrivateStores();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialised = (LLVMFuzzerInitialize(nullptr, nullptr), true);
    (void)initialised;
    const QByteArray whole(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TryVerify(whole, false, {});
    if (size >= 1) {
        const auto documentSize = std::min<qsizetype>(data[0] % 64, whole.size() - 1);
        TryVerify(whole.mid(1 + documentSize), true, whole.mid(1, documentSize));
        TryVerify(whole.mid(1 + documentSize), false, {});
    }
    return 0;
}
