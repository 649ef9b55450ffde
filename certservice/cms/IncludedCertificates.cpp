#include "IncludedCertificates.h"

#include "CertService.h"
#include "HeldChains.h"
#include "StoreAdmin.h"
#include "StoreNames.h"

#include <openssl/err.h>

#include <mutex>
#include <vector>

namespace certservice {

namespace {

// Longer than any real chain; stops a loop of cross-certified CAs.
constexpr int kMaximumChainLength = 16;

std::vector<X509Ptr> CandidateIssuers() {
    std::vector<X509Ptr> candidates;
    for (const QStringView store : {storage::kCaStore, storage::kRootStore}) {
        for (const QByteArray& der : CertificatesInStore(store.toString())) {
            const auto* cursor = reinterpret_cast<const unsigned char*>(der.constData());
            // A row that does not parse cannot be anyone's issuer.
            if (X509Ptr certificate{d2i_X509(nullptr, &cursor, der.size())}) {
                candidates.push_back(std::move(certificate));
            }
        }
    }
    ERR_clear_error();
    return candidates;
}

bool Contains(const std::vector<X509*>& chain, X509* certificate) {
    for (X509* member : chain) {
        if (X509_cmp(member, certificate) == 0) {
            return true;
        }
    }
    return false;
}

X509* IssuerOf(X509* subject, const std::vector<X509Ptr>& candidates, const std::vector<X509*>& chain) {
    for (const X509Ptr& candidate : candidates) {
        if (X509_check_issued(candidate.get(), subject) == X509_V_OK &&
            X509_verify(subject, X509_get0_pubkey(candidate.get())) == 1 && !Contains(chain, candidate.get())) {
            return candidate.get();
        }
    }
    return nullptr;
}

void PushUpReferenced(STACK_OF(X509) * stack, X509* certificate) {
    if (X509_up_ref(certificate) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível reunir os certificados da assinatura."));
    }
    if (sk_X509_push(stack, certificate) <= 0) {
        X509_free(certificate);
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível reunir os certificados da assinatura."));
    }
}

// The issuers that go in after the signer, found in the stores now.
std::vector<X509Ptr> IssuersToInclude(X509* signerCertificate, int includeOption) {
    std::vector<X509*> chain{signerCertificate};
    // Owns the issuers that chain points to until they are up-referenced.
    const std::vector<X509Ptr> candidates = CandidateIssuers();
    while (static_cast<int>(chain.size()) < kMaximumChainLength && X509_self_signed(chain.back(), 0) != 1) {
        X509* issuer = IssuerOf(chain.back(), candidates, chain);
        if (issuer == nullptr) {
            break;
        }
        chain.push_back(issuer);
    }
    ERR_clear_error();
    // The root is the one the verifier must already trust; a signer that is
    // itself self-signed still goes in.
    if (includeOption == IncludeOption::ChainExceptRoot && chain.size() > 1 && X509_self_signed(chain.back(), 0) == 1) {
        chain.pop_back();
    }
    std::vector<X509Ptr> issuers;
    for (auto issuer = chain.begin() + 1; issuer != chain.end(); ++issuer) {
        if (X509_up_ref(*issuer) != 1) {
            ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível reunir os certificados da assinatura."));
        }
        issuers.emplace_back(*issuer);
    }
    return issuers;
}

// The chains found while a HeldChains lives, by signer and choice. Found
// under the lock: the threads of a batch that start together wait for the
// first to read the stores rather than each reading them.
struct HeldChain {
    X509Ptr signer;
    int includeOption = 0;
    std::vector<X509Ptr> issuers;
};

std::mutex heldMutex;
int holders = 0;
std::vector<HeldChain> heldChains;

// Pushes the signer's issuers onto included, up-referenced under the lock:
// a scope that ends on another thread cannot free them first.
void PushIssuers(STACK_OF(X509) * included, X509* signerCertificate, int includeOption) {
    const std::lock_guard lock(heldMutex);
    const std::vector<X509Ptr>* found = nullptr;
    std::vector<X509Ptr> unheld;
    if (holders > 0) {
        for (const HeldChain& held : heldChains) {
            if (held.includeOption == includeOption && X509_cmp(held.signer.get(), signerCertificate) == 0) {
                found = &held.issuers;
                break;
            }
        }
    }
    if (found == nullptr) {
        std::vector<X509Ptr> issuers = IssuersToInclude(signerCertificate, includeOption);
        if (holders > 0 && X509_up_ref(signerCertificate) == 1) {
            heldChains.push_back(HeldChain{X509Ptr(signerCertificate), includeOption, std::move(issuers)});
            found = &heldChains.back().issuers;
        } else {
            unheld = std::move(issuers);
            found = &unheld;
        }
    }
    for (const X509Ptr& issuer : *found) {
        PushUpReferenced(included, issuer.get());
    }
}

}  // namespace

HeldChains::HeldChains() {
    const std::lock_guard lock(heldMutex);
    ++holders;
}

HeldChains::~HeldChains() {
    const std::lock_guard lock(heldMutex);
    if (--holders == 0) {
        heldChains.clear();
    }
}

X509StackPtr IncludedCertificates(X509* signerCertificate, int includeOption) {
    X509StackPtr included(sk_X509_new_null());
    if (!included) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível reunir os certificados da assinatura."));
    }
    PushUpReferenced(included.get(), signerCertificate);
    if (includeOption != IncludeOption::EndCertificateOnly) {
        PushIssuers(included.get(), signerCertificate, includeOption);
    }
    return included;
}

}  // namespace certservice
