/*
 * Builds the certificates that accompany an end certificate in an export, using OpenSSL's chain
 * builder over the "Root" and "CA" stores. The verification verdict is ignored; the run serves to
 * collect the links. The result leaves out the end certificate, and each link in it holds its own
 * reference.
 */
#include "ExportChain.h"

#include "CertService.h"
#include "CertServiceError.h"
#include "StoreAdmin.h"
#include "StoreNames.h"

#include <openssl/err.h>

namespace certservice::storeio {

namespace {

X509Ptr Parse(const QByteArray& der) {
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.constData());
    return X509Ptr(d2i_X509(nullptr, &cursor, der.size()));
}

// Every position is taken as it is: an expired or untrusted link still
// belongs to the chain the user carries to another machine.
int TakeEveryLink(int, X509_STORE_CTX*) { return 1; }

}  // namespace

std::vector<X509Ptr> ChainForExport(X509* certificate, int includeOption) {
    if (includeOption != IncludeOption::ChainExceptRoot && includeOption != IncludeOption::WholeChain &&
        includeOption != IncludeOption::EndCertificateOnly) {
        throw CertServiceError(ErrorKind::UnsupportedChoice, QStringLiteral("A opção de inclusão %1 da cadeia não é aceita.").arg(includeOption));
    }
    std::vector<X509Ptr> chain;
    if (includeOption == IncludeOption::EndCertificateOnly) {
        return chain;
    }
    const QString failure = QStringLiteral("Não foi possível montar a cadeia do certificado.");
    X509StorePtr anchors(X509_STORE_new());
    X509StackPtr intermediates(sk_X509_new_null());
    if (!anchors || !intermediates) {
        ThrowOpenSslError(ErrorKind::Internal, failure);
    }
    for (const QByteArray& der : CertificatesInStore(storage::kRootStore.toString())) {
        X509Ptr root = Parse(der);
        if (root) {
            // The store takes its own reference, so root may be freed at the end of this pass.
            X509_STORE_add_cert(anchors.get(), root.get());
        }
    }
    for (const QByteArray& der : CertificatesInStore(storage::kCaStore.toString())) {
        X509Ptr intermediate = Parse(der);
        // A push takes no reference of its own, so ownership is given up only once it has
        // succeeded.
        if (intermediate && sk_X509_push(intermediates.get(), intermediate.get()) > 0) {
            intermediate.release();
        }
    }
    X509StoreCtxPtr context(X509_STORE_CTX_new());
    if (!context || X509_STORE_CTX_init(context.get(), anchors.get(), certificate, intermediates.get()) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, failure);
    }
    X509_STORE_CTX_set_flags(context.get(), X509_V_FLAG_NO_CHECK_TIME);
    // Set after X509_STORE_CTX_init, which would replace an earlier callback.
    X509_STORE_CTX_set_verify_cb(context.get(), TakeEveryLink);
    X509_verify_cert(context.get());
    ERR_clear_error();
    X509StackPtr built(X509_STORE_CTX_get1_chain(context.get()));
    // Position 0 is the end certificate itself, so the walk starts at its issuer.
    for (int i = 1; i < sk_X509_num(built.get()); ++i) {
        X509* link = sk_X509_value(built.get(), i);
        X509_up_ref(link);
        chain.emplace_back(link);
    }
    // A last link that issued itself is the root: intermediate, root becomes intermediate. An
    // incomplete chain ending in an intermediate keeps it.
    if (includeOption == IncludeOption::ChainExceptRoot && !chain.empty() &&
        X509_check_issued(chain.back().get(), chain.back().get()) == X509_V_OK) {
        chain.pop_back();
    }
    return chain;
}

}  // namespace certservice::storeio
