/*
 * Signs and checks files through a digest of their own bytes, leaving to each derived kind which
 * bytes count and how its indirect data is described. To sign, HashedBytes names the run, DigestOf
 * reads it in one pass and IndirectContent wraps the SHA-256 result. To check, the signed content
 * is decoded and its type and algorithm are tested before the file is digested again and compared.
 * Both ways go through the same HashedBytes, so an override has to yield the same bytes before and
 * after signing.
 */
#include "IndirectDataFormat.h"

#include "CertServiceError.h"
#include "OpenSslPtr.h"

#include <openssl/evp.h>
#include <openssl/objects.h>

namespace certservice::authenticode {

namespace {

// The digests a code signature may name: SHA-1 in older files, SHA-2 since.
bool AcceptedDigest(int nid) {
    return nid == NID_sha1 || nid == NID_sha256 || nid == NID_sha384 || nid == NID_sha512;
}

}  // namespace

RunningDigest::RunningDigest(int digestNid) : context_(EVP_MD_CTX_new()) {
    const EVP_MD* md = EVP_get_digestbynid(digestNid);
    // An unknown digest number gives a null md and throws, so a constructed object is ready for
    // Add.
    if (md == nullptr || !context_ || !EVP_DigestInit_ex(context_.get(), md, nullptr)) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível calcular o resumo do arquivo."));
    }
}

void RunningDigest::Add(QByteArrayView bytes) {
    if (!EVP_DigestUpdate(context_.get(), bytes.data(), static_cast<size_t>(bytes.size()))) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível calcular o resumo do arquivo."));
    }
}

QByteArray RunningDigest::Final() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Ends the context: no Add or second Final may follow.
    if (!EVP_DigestFinal_ex(context_.get(), digest, &length)) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível calcular o resumo do arquivo."));
    }
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length));
}

QByteArray DigestOf(const ContentString& file, const ByteRun& bytes, int digestNid, const RunChunk& alsoTake) {
    RunningDigest digest(digestNid);
    ForEachChunk(file, bytes, [&](QByteArrayView chunk, qint64 fileOffset) {
        digest.Add(chunk);
        // Calling an empty std::function would throw, hence the test; callers that only want the
        // digest leave alsoTake out.
        if (alsoTake) {
            alsoTake(chunk, fileOffset);
        }
    });
    return digest.Final();
}

EncapsulatedContent IndirectDataFormat::IndirectContent(const QByteArray& digest) const {
    return {Oid::kIndirectData, IndirectDataDer(Data(), digest)};
}

EncapsulatedContent IndirectDataFormat::ContentToSign(const ContentString& file) const {
    return IndirectContent(DigestOf(file, HashedBytes(file), NID_sha256));
}

void IndirectDataFormat::CheckSignedContent(const ContentString& file, const EncapsulatedContent& content) const {
    IndirectDigest signedDigest;
    // The type is tested first, so content of another type is not parsed as indirect data.
    if (content.type != Oid::kIndirectData || !ReadIndirectData(content.der, signedDigest)) {
        throw CertServiceError(ErrorKind::Damaged, QStringLiteral("A assinatura de \"%1\" não é uma assinatura de código.").arg(fileName()),
                               QString::fromLatin1(content.type));
    }
    // Keeps a signature made for one kind from passing on another, such as a cabinet's on a PE
    // image.
    if (signedDigest.dataType != Data().type) {
        throw CertServiceError(ErrorKind::Damaged, QStringLiteral("A assinatura de \"%1\" não é de %2.").arg(fileName(), Name()),
                               QString::fromLatin1(signedDigest.dataType));
    }
    if (!AcceptedDigest(signedDigest.digestNid)) {
        throw CertServiceError(ErrorKind::RefusedByPolicy,
            QStringLiteral("A assinatura de \"%1\" usa um algoritmo de resumo que não é aceito.").arg(fileName()),
            QString::fromLatin1(OBJ_nid2sn(signedDigest.digestNid)));
    }
    // Uses the algorithm the signature names, not the SHA-256 used for signing, so a file signed
    // with SHA-1 is compared by its 20-byte digest.
    if (DigestOf(file, HashedBytes(file), signedDigest.digestNid) != signedDigest.digest) {
        throw CertServiceError(ErrorKind::InvalidSignature,
            QStringLiteral("O conteúdo de \"%1\" foi alterado depois de assinado: o resumo não confere.").arg(fileName()));
    }
}

}  // namespace certservice::authenticode
