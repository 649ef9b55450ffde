/*
 * Computes the digest of some content and gives it as lowercase hex. SetAlgorithm picks the
 * algorithm, Hash fills digest_ and Value reads it, in that order; a change of algorithm clears
 * digest_, so Value cannot return a result of the previous one. MD2 is computed by Nettle and the
 * others by OpenSSL, both chunk by chunk.
 */
#include "cms/HashedData.h"

#include "OpenSslPtr.h"

#include <nettle/md2.h>
#include <openssl/evp.h>

namespace certservice::cms {

namespace {

// nullptr stands for a number OpenSSL is not asked about: MD2, which the callers test for first,
// or an unknown one, which SetAlgorithm refuses.
const char* OpenSslDigestName(int algorithm) {
    switch (algorithm) {
    case HashAlgorithm::Sha1: return "SHA1";
    case HashAlgorithm::Md4: return "MD4";
    case HashAlgorithm::Md5: return "MD5";
    case HashAlgorithm::Sha256: return "SHA256";
    case HashAlgorithm::Sha384: return "SHA384";
    case HashAlgorithm::Sha512: return "SHA512";
    default: return nullptr;
    }
}

QByteArray Md2(const ContentString& content) {
    md2_ctx context;
    md2_init(&context);
    ForEachChunk(content, [&](QByteArrayView chunk) {
        md2_update(&context, static_cast<size_t>(chunk.size()), reinterpret_cast<const uint8_t*>(chunk.data()));
    });
    QByteArray digest(MD2_DIGEST_SIZE, '\0');
    md2_digest(&context, MD2_DIGEST_SIZE, reinterpret_cast<uint8_t*>(digest.data()));
    return digest;
}

QByteArray OpenSslDigest(const char* name, const ContentString& content) {
    // An explicit fetch shows early whether a provider offers the algorithm. In OpenSSL 3, MD4 is
    // in the legacy provider and is missing unless that is loaded.
    const EvpMdPtr md(EVP_MD_fetch(nullptr, name, nullptr));
    if (!md) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("O algoritmo de hash %1 não está disponível.").arg(QLatin1String(name)));
    }
    const QString failure = QStringLiteral("Não foi possível calcular o hash %1.").arg(QLatin1String(name));
    const EvpMdCtxPtr context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), md.get(), nullptr) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, failure);
    }
    // Chunk by chunk: a file of any size at the memory of one chunk.
    ForEachChunk(content, [&](QByteArrayView chunk) {
        if (EVP_DigestUpdate(context.get(), chunk.data(), static_cast<size_t>(chunk.size())) != 1) {
            ThrowOpenSslError(ErrorKind::Internal, failure);
        }
    });
    // Must have its full size before the final call writes into it, 32 bytes for SHA256.
    QByteArray digest(EVP_MD_get_size(md.get()), '\0');
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char*>(digest.data()), &length) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, failure);
    }
    digest.truncate(static_cast<qsizetype>(length));
    return digest;
}

}  // namespace

void HashedData::SetAlgorithm(int algorithm) {
    // Throws before either field changes, so a refused number leaves the earlier algorithm and
    // digest in place.
    if (algorithm != HashAlgorithm::Md2 && OpenSslDigestName(algorithm) == nullptr) {
        throw CertServiceError(ErrorKind::UnsupportedChoice, QStringLiteral("Algoritmo de hash desconhecido (%1).").arg(algorithm));
    }
    algorithm_ = algorithm;
    digest_.clear();
}

void HashedData::Hash(const ContentString& content) {
    // If the computation throws, digest_ keeps its earlier value.
    digest_ = algorithm_ == HashAlgorithm::Md2 ? Md2(content) : OpenSslDigest(OpenSslDigestName(algorithm_), content);
}

QString HashedData::Value() const {
    // Empty can stand for "not computed" because even empty content has a digest of at least 16
    // bytes.
    if (digest_.isEmpty()) {
        throw CertServiceError(ErrorKind::Internal, QStringLiteral("Nenhum hash foi calculado: chame Hash antes de Value."));
    }
    return QString::fromLatin1(digest_.toHex());
}

}  // namespace certservice::cms
