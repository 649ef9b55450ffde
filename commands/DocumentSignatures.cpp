#include "CoreOnly.h"

#include "DocumentSignatures.h"

using namespace certservice;

namespace commands {

TDinByteArray SignDocument(const ContentString& document, const std::shared_ptr<ISigner2>& signer,
                           bool detached) {
    const auto signedData = CoSignedData::Create();
    signedData->SetContent(document);
    const TDinByteArray message = signedData->Sign(signer, detached, Encoding::Binary);
    return CoUtilities::Create()->BinaryStringToByteArray(message);
}

ContentString SignedMessageOf(const ContentString& document, const std::shared_ptr<ISigner2>& signer, bool detached) {
    const auto signedData = CoSignedData::Create();
    signedData->SetContent(document);
    return signedData->SignedMessage(signer, detached);
}

TDinByteArray CoSignDocument(const TDinByteArray& message, bool detached, const ContentString& document,
                                const std::shared_ptr<ISigner2>& signer) {
    const auto signedData = CoSignedData::Create();
    if (detached) {
        signedData->SetContent(document);
    }
    const auto utilities = CoUtilities::Create();
    signedData->Verify(utilities->ByteArrayToBinaryString(message), detached, VerifyFlag::SignatureOnly);
    return utilities->BinaryStringToByteArray(signedData->CoSign(signer, Encoding::Binary));
}

QList<SignerChain> VerifyDocumentSignatures(const TDinByteArray& message, bool detached,
                                            const ContentString& document) {
    return VerifyDocumentSignatures(ContentString::FromBytes(message), detached, document);
}

namespace {

// The content is asked of the message only when wanted: a message read
// whole copies it out.
VerifiedMessage Verified(const ContentString& message, bool detached, const ContentString& document, bool withContent) {
    const auto signedData = CoSignedData::Create();
    if (detached) {
        signedData->SetContent(document);
    }
    signedData->VerifyMessage(message, detached, VerifyFlag::SignatureOnly);

    QList<SignerChain> chains;
    const auto signers = signedData->Signers();
    for (int i = 1; i <= signers->Count(); ++i) {
        SignerChain result;
        const auto signer = As<ISigner2>(signers->Item(i));
        result.signer = signer->Certificate();
        result.timestamp = signer->Timestamp();
        const auto attributes = signer->AuthenticatedAttributes();
        for (int a = 1; a <= attributes->Count(); ++a) {
            const auto attribute = As<IAttribute>(attributes->Item(a));
            if (attribute->Name() == AttributeName::SigningTime) {
                result.signingTime = attribute->Value().toDateTime();
            }
        }
        const auto chain = CoChain::Create();
        result.trusted = chain->Build(result.signer);
        if (!result.trusted) {
            const auto certificates = chain->Certificates();
            for (int position = 1; position <= certificates->Count(); ++position) {
                const int status = chain->Status(position);
                if (status != TrustStatus::NoError) {
                    result.problems.append(
                        {position, status, As<ICertificate2>(certificates->Item(position))});
                }
            }
        }
        chains.append(std::move(result));
    }
    return {chains, withContent && !detached ? signedData->Content() : ContentString()};
}

}  // namespace

QList<SignerChain> VerifyDocumentSignatures(const ContentString& message, bool detached,
                                            const ContentString& document) {
    return Verified(message, detached, document, false).chains;
}

VerifiedMessage VerifyMessageWithContent(const ContentString& message, bool detached, const ContentString& document) {
    return Verified(message, detached, document, true);
}

}  // namespace commands
