#include "cms/HashedData.h"

#include "OpenSslPtr.h"

#include <nettle/md2.h>
#include <openssl/evp.h>

namespace certservice::cms {

namespace {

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

QByteArray Md2(const QByteArray& bytes) {
    md2_ctx context;
    md2_init(&context);
    md2_update(&context, static_cast<size_t>(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.constData()));
    QByteArray digest(MD2_DIGEST_SIZE, '\0');
    md2_digest(&context, MD2_DIGEST_SIZE, reinterpret_cast<uint8_t*>(digest.data()));
    return digest;
}

QByteArray OpenSslDigest(const char* name, const QByteArray& bytes) {
    const EvpMdPtr md(EVP_MD_fetch(nullptr, name, nullptr));
    if (!md) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("O algoritmo de hash %1 não está disponível.").arg(QLatin1String(name)));
    }
    QByteArray digest(EVP_MD_get_size(md.get()), '\0');
    unsigned int length = 0;
    if (EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()),
                   reinterpret_cast<unsigned char*>(digest.data()), &length, md.get(), nullptr) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível calcular o hash %1.").arg(QLatin1String(name)));
    }
    digest.truncate(static_cast<qsizetype>(length));
    return digest;
}

}  // namespace

void HashedData::SetAlgorithm(int algorithm) {
    if (algorithm != HashAlgorithm::Md2 && OpenSslDigestName(algorithm) == nullptr) {
        throw CertServiceError(ErrorKind::UnsupportedChoice, QStringLiteral("Algoritmo de hash desconhecido (%1).").arg(algorithm));
    }
    algorithm_ = algorithm;
    digest_.clear();
}

void HashedData::Hash(const ContentString& content) {
    digest_ = algorithm_ == HashAlgorithm::Md2 ? Md2(content.Bytes())
                                               : OpenSslDigest(OpenSslDigestName(algorithm_), content.Bytes());
}

QString HashedData::Value() const {
    if (digest_.isEmpty()) {
        throw CertServiceError(ErrorKind::Internal, QStringLiteral("Nenhum hash foi calculado: chame Hash antes de Value."));
    }
    return QString::fromLatin1(digest_.toHex());
}

}  // namespace certservice::cms
