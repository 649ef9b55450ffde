/*
 * Signs, co-signs and verifies CMS messages through the service's CoSignedData, made anew in each
 * call, so the functions share no state. The byte-array forms of co-signing and verifying wrap the
 * message as a ContentString and hand it to the content forms. Both ways of verifying a whole
 * message end in Verified, which checks the signatures, orders the signers by signing time and
 * then builds one chain for each. A detached message does not carry its document, so the document
 * must be set as content before the message is verified.
 */
#include "CoreOnly.h"

#include "DocumentSignatures.h"

#include <algorithm>
#include <vector>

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
                             const std::shared_ptr<ISigner2>& signer, bool* signedBefore) {
    return CoSignedMessageOf(ContentString::FromBytes(message), detached, document, signer, signedBefore).Bytes();
}

ContentString CoSignedMessageOf(const ContentString& message, bool detached, const ContentString& document,
                                const std::shared_ptr<ISigner2>& signer, bool* signedBefore) {
    const auto signedData = CoSignedData::Create();
    // An attached message brings its own content, so the document argument is passed over here.
    if (detached) {
        signedData->SetContent(document);
    }
    // Verification comes before the new signature: when it throws, no co-signed message is made
    // and signedBefore is left as the caller had it.
    signedData->VerifyMessage(message, detached, VerifyFlag::SignatureOnly);
    // The signers must be read before CoSignedMessage runs, or the signature being added could be
    // taken for an earlier one. Certificates are matched by thumbprint, because the same
    // certificate may be held by two different objects.
    if (signedBefore != nullptr) {
        *signedBefore = false;
        const QString thumbprint = signer->Certificate()->Thumbprint();
        const auto signers = signedData->Signers();
        // The service's collections count from 1, so the last valid index is Count() itself; an
        // empty one skips the loop.
        for (int i = 1; i <= signers->Count(); ++i) {
            if (As<ISigner2>(signers->Item(i))->Certificate()->Thumbprint() == thumbprint) {
                *signedBefore = true;
            }
        }
    }
    return signedData->CoSignedMessage(signer);
}

QList<SignerChain> VerifyDocumentSignatures(const TDinByteArray& message, bool detached,
                                            const ContentString& document) {
    return VerifyDocumentSignatures(ContentString::FromBytes(message), detached, document);
}

namespace {

// Gives the first signing time attribute found. An invalid QDateTime stands for a signer without
// one, and InSigningOrder tests for that with isValid().
QDateTime SigningTimeOf(const ISigner2& signer) {
    const auto attributes = signer.AuthenticatedAttributes();
    for (int i = 1; i <= attributes->Count(); ++i) {
        const auto attribute = As<IAttribute>(attributes->Item(i));
        if (attribute->Name() == AttributeName::SigningTime) {
            return attribute->Value().toDateTime();
        }
    }
    return {};
}

// The signers as they signed: a message's SignerInfos are a DER SET, kept
// in the order of their encodings, so a co-signature may come first in the
// file. By signing time; those without one (a peer's) come first, in the
// file's order, as do equal times.
std::vector<std::shared_ptr<ISigner2>> InSigningOrder(const ISigners& signers) {
    std::vector<std::pair<QDateTime, std::shared_ptr<ISigner2>>> dated;
    for (int i = 1; i <= signers.Count(); ++i) {
        auto signer = As<ISigner2>(signers.Item(i));
        // std::move is only a cast here: the pointer is emptied inside emplace_back, after
        // SigningTimeOf has already used the signer.
        dated.emplace_back(SigningTimeOf(*signer), std::move(signer));
    }
    // Missing times are settled before any times are compared, which keeps the ordering
    // consistent. Two signers without a time are equivalent, and the stable sort leaves them as
    // they were. For example, A at 10:00, B without a time and C at 09:00 come out as B, C, A.
    std::stable_sort(dated.begin(), dated.end(), [](const auto& one, const auto& other) {
        if (!one.first.isValid() || !other.first.isValid()) {
            return !one.first.isValid() && other.first.isValid();
        }
        return one.first < other.first;
    });
    std::vector<std::shared_ptr<ISigner2>> ordered;
    for (auto& [time, signer] : dated) {
        ordered.push_back(std::move(signer));
    }
    return ordered;
}

// The content is asked of the message only when wanted: a message read
// whole copies it out.
VerifiedMessage Verified(const ContentString& message, bool detached, const ContentString& document, bool withContent) {
    const auto signedData = CoSignedData::Create();
    if (detached) {
        signedData->SetContent(document);
    }
    // SignatureOnly leaves the certificates' trust out of this check; it is judged below, signer
    // by signer, so an untrusted chain is reported in the result and does not end the
    // verification.
    signedData->VerifyMessage(message, detached, VerifyFlag::SignatureOnly);

    QList<SignerChain> chains;
    for (const std::shared_ptr<ISigner2>& signer : InSigningOrder(*signedData->Signers())) {
        SignerChain result;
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
        // Problems are gathered only when Build fails, so a trusted signer keeps an empty list.
        // With three certificates of which only the last has a status other than NoError, the list
        // gets one entry, at position 3.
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
    // For a detached message the content is left empty even when wanted, since the caller already
    // holds the document.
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
