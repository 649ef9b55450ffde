#include "Chain.h"

#include "certificate/CertificateDer.h"
#include "token/TokenCertificates.h"
#include "ChainStores.h"
#include "ServiceEnvironment.h"
#include "VerifyErrorFlags.h"
#include "certificate/Certificate.h"

#include <openssl/err.h>

#include <algorithm>
#include <new>
#include <numeric>
#include <unordered_set>
#include <utility>

namespace certservice {

namespace {

// What the verifier reported, as (depth, X509_V_ERR_* code); depth 0 is the
// end entity. OpenSSL decides the depth: a signature that does not verify is
// reported on the signed certificate, an issuer's key usage without
// keyCertSign on the issuer, a name outside a CA's constraints on the
// certificate bearing the name, a missing issuer on the last certificate
// found.
struct VerifyErrors {
    std::vector<std::pair<int, int>> depthAndError;
    bool outOfMemory = false;
};

int VerifyErrorsIndex() {
    static const int index =
        X509_STORE_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// Records every error and lets the verifier go on, so the chain is built as
// far as it goes and every position is checked.
int RecordAndContinue(int ok, X509_STORE_CTX* context) {
    if (ok == 1) {
        return 1;
    }
    auto* errors = static_cast<VerifyErrors*>(X509_STORE_CTX_get_ex_data(context, VerifyErrorsIndex()));
    const int error = X509_STORE_CTX_get_error(context);
    // The policy check fails for the chain as a whole and names no
    // certificate: it concerns the policies left for the end entity.
    const int depth = error == X509_V_ERR_NO_EXPLICIT_POLICY ? 0 : X509_STORE_CTX_get_error_depth(context);
    try {
        errors->depthAndError.emplace_back(depth, error);
    } catch (const std::bad_alloc&) {
        errors->outOfMemory = true;
        return 0;
    }
    return 1;
}

QByteArray DerOf(X509* certificate) {
    QByteArray der = CertificateDer(certificate);
    if (der.isEmpty()) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível codificar um certificado da cadeia."));
    }
    return der;
}

void PushUpReferenced(STACK_OF(X509) * stack, X509* certificate) {
    if (X509_up_ref(certificate) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível guardar um certificado intermediário."));
    }
    if (sk_X509_push(stack, certificate) <= 0) {
        X509_free(certificate);
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível guardar um certificado intermediário."));
    }
}

// The certificates of "Root" and "CA" that can stand in the chain of the
// end entity: each one's issuer is looked up by name, starting from the end
// entity and the message's certificates, so only those are parsed. OpenSSL
// then chooses among them as it would among the whole stores.
struct Candidates {
    std::vector<X509*> anchors;
    std::vector<X509*> intermediates;
};

Candidates CandidatesFor(const ChainStores& stores, X509* endEntity, STACK_OF(X509) * extras,
                         bool endEntityIsAnchor) {
    Candidates found;
    std::vector<X509*> toVisit{endEntity};
    for (int i = 0; i < sk_X509_num(extras); ++i) {
        toVisit.push_back(sk_X509_value(extras, i));
    }
    std::unordered_set<X509*> offered;
    const X509_NAME* endEntitySubject = X509_get_subject_name(endEntity);
    while (!toVisit.empty()) {
        X509* certificate = toVisit.back();
        toVisit.pop_back();
        const X509_NAME* issuer = X509_get_issuer_name(certificate);
        for (X509* root : stores.roots->WithSubject(issuer)) {
            // A self-signed end entity in "Root" is its own anchor: any other
            // copy with its name and key (a re-issued root) would make
            // OpenSSL take it for an untrusted mimic of that copy.
            if (endEntityIsAnchor && X509_NAME_cmp(issuer, endEntitySubject) == 0 &&
                X509_cmp(root, endEntity) != 0) {
                continue;
            }
            if (offered.insert(root).second) {
                found.anchors.push_back(root);
                toVisit.push_back(root);
            }
        }
        for (X509* intermediate : stores.intermediates->WithSubject(issuer)) {
            if (offered.insert(intermediate).second) {
                found.intermediates.push_back(intermediate);
                toVisit.push_back(intermediate);
            }
        }
    }
    return found;
}

}  // namespace

Chain::Chain()
    : extraCertificates_(sk_X509_new_null()), certificates_(std::make_shared<ChainCertificates>()) {
    if (!extraCertificates_) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível criar a cadeia de certificados."));
    }
}

void Chain::AddExtraCertificates(const QList<X509*>& certificates) {
    for (X509* certificate : certificates) {
        PushUpReferenced(extraCertificates_.get(), certificate);
    }
}

bool Chain::Build(const std::shared_ptr<ICertificate2>& certificate) {
    certificates_ = std::make_shared<ChainCertificates>();
    statuses_.clear();
    if (!certificate) {
        throw CertServiceError(ErrorKind::Internal, QStringLiteral("Nenhum certificado foi dado para montar a cadeia."));
    }
    const auto* endEntity = dynamic_cast<const Certificate*>(certificate.get());
    if (!endEntity) {
        throw CertServiceError(ErrorKind::Internal,
            QStringLiteral("O certificado dado para montar a cadeia não vem deste serviço."));
    }
    const QString name = certificate->GetInfo(CertInfo::SubjectSimpleName);
    const QString failure = QStringLiteral("Não foi possível montar a cadeia do certificado \"%1\".").arg(name);

    X509StorePtr anchors(X509_STORE_new());
    X509StackPtr intermediates(sk_X509_new_null());
    X509StoreCtxPtr context(X509_STORE_CTX_new());
    if (!anchors || !intermediates || !context || VerifyErrorsIndex() < 0) {
        ThrowOpenSslError(ErrorKind::Internal, failure);
    }
    // Certificates that came with the message the end entity signed count
    // for this build only, beside those offered to every build.
    X509StackPtr offered(sk_X509_new_null());
    if (!offered) {
        ThrowOpenSslError(ErrorKind::Internal, failure);
    }
    for (int i = 0; i < sk_X509_num(extraCertificates_.get()); ++i) {
        PushUpReferenced(offered.get(), sk_X509_value(extraCertificates_.get(), i));
    }
    for (X509* companion : endEntity->MessageCertificates()) {
        PushUpReferenced(offered.get(), companion);
    }
    // A token's certificate comes with the CA certificates its token holds.
    for (const X509Ptr& companion : token::TokenCompanions(*endEntity)) {
        PushUpReferenced(offered.get(), companion.get());
    }
    const ChainStores stores = CurrentChainStores();
    const bool endEntityIsAnchor =
        X509_self_signed(endEntity->x509(), 0) == 1 &&
        stores.roots->Contains(endEntity->der(), X509_get_subject_name(endEntity->x509()));
    const Candidates candidates =
        CandidatesFor(stores, endEntity->x509(), offered.get(), endEntityIsAnchor);
    for (X509* root : candidates.anchors) {
        if (X509_STORE_add_cert(anchors.get(), root) != 1) {
            ThrowOpenSslError(ErrorKind::Internal, failure);
        }
    }
    // The message's own certificates first: they are the ones its signer
    // chose to send.
    for (int i = 0; i < sk_X509_num(offered.get()); ++i) {
        PushUpReferenced(intermediates.get(), sk_X509_value(offered.get(), i));
    }
    for (X509* intermediate : candidates.intermediates) {
        PushUpReferenced(intermediates.get(), intermediate);
    }

    if (X509_STORE_CTX_init(context.get(), anchors.get(), endEntity->x509(), intermediates.get()) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, failure);
    }
    // No purpose is set: the platform asks for no particular usage, so a
    // code-signing or e-mail certificate chains like any other. Policy
    // constraints are checked, as the platform does.
    X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context.get());
    const QDateTime at = time_ ? *time_ : endEntity->JudgedAt().value_or(Now());
    X509_VERIFY_PARAM_set_time(parameters, static_cast<time_t>(at.toSecsSinceEpoch()));
    X509_VERIFY_PARAM_set_flags(parameters, X509_V_FLAG_POLICY_CHECK);
    VerifyErrors errors;
    X509_STORE_CTX_set_ex_data(context.get(), VerifyErrorsIndex(), &errors);
    X509_STORE_CTX_set_verify_cb(context.get(), &RecordAndContinue);

    // The callback never stops the verifier, so anything short of success
    // is the verifier's own failure (memory, an internal error), not a
    // finding about the certificates.
    if (X509_verify_cert(context.get()) != 1 || errors.outOfMemory) {
        const int error = X509_STORE_CTX_get_error(context.get());
        throw CertServiceError(ErrorKind::Internal, failure, QString::fromLatin1(X509_verify_cert_error_string(error)) +
                                            QLatin1String("; ") + DrainOpenSslErrors());
    }

    // What the verifier queued about the certificates is in the statuses
    // now; left in the queue it would end up in a later error's detail.
    ERR_clear_error();

    X509StackPtr built(X509_STORE_CTX_get1_chain(context.get()));
    const int count = built ? sk_X509_num(built.get()) : 0;
    if (count <= 0) {
        ThrowOpenSslError(ErrorKind::Internal, failure);
    }
    std::vector<std::shared_ptr<ICertificate2>> chain;
    chain.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        X509* position = sk_X509_value(built.get(), i);
        // Item 1 is the very certificate given, with what its store knows.
        if (i == 0 && X509_cmp(position, endEntity->x509()) == 0) {
            chain.push_back(certificate);
        } else {
            chain.push_back(Certificate::FromDer(DerOf(position)));
        }
    }

    std::vector<int> statuses(static_cast<std::size_t>(count), TrustStatus::NoError);
    for (const auto& [depth, error] : errors.depthAndError) {
        const int position = std::clamp(depth, 0, count - 1);
        statuses[static_cast<std::size_t>(position)] |= TrustStatusForVerifyError(error);
    }

    certificates_ = std::make_shared<ChainCertificates>(std::move(chain));
    statuses_ = std::move(statuses);
    return std::all_of(statuses_.begin(), statuses_.end(),
                       [](int status) { return status == TrustStatus::NoError; });
}

std::shared_ptr<ICertificates> Chain::Certificates() const {
    return certificates_;
}

int Chain::Status(int index) const {
    if (index == 0 && !statuses_.empty()) {
        return std::accumulate(statuses_.begin(), statuses_.end(), TrustStatus::NoError,
                               [](int all, int status) { return all | status; });
    }
    if (index < 1 || index > static_cast<int>(statuses_.size())) {
        throw CertServiceError(ErrorKind::NotFound,
            QStringLiteral("%1: a posição %2 não existe.").arg(certificates_->Description()).arg(index));
    }
    return statuses_[static_cast<std::size_t>(index) - 1];
}

}  // namespace certservice
