#include "cms/Envelope.h"

#include "CertService.h"
#include "CertServiceError.h"
#include "cms/ByteArrayBio.h"
#include "cms/ShortKeyCipher.h"

#include <openssl/cmserr.h>
#include <openssl/err.h>

namespace certservice::cms {

const QString kDamagedMessage = QStringLiteral("A mensagem criptografada está danificada ou incompleta.");

namespace {

constexpr unsigned int kFlags = CMS_BINARY;

QByteArray ToDer(CMS_ContentInfo* envelope) {
    const int length = i2d_CMS_ContentInfo(envelope, nullptr);
    if (length <= 0) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível ler a mensagem criptografada."));
    }
    QByteArray der(length, Qt::Uninitialized);
    auto* cursor = reinterpret_cast<unsigned char*>(der.data());
    i2d_CMS_ContentInfo(envelope, &cursor);
    return der;
}

CmsContentInfoPtr Parse(const QByteArray& der, OSSL_LIB_CTX* context, const QString& notEnvelope) {
    CMS_ContentInfo* made = CMS_ContentInfo_new_ex(context, nullptr);
    if (made == nullptr) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível ler a mensagem criptografada."));
    }
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.constData());
    CmsContentInfoPtr envelope(d2i_CMS_ContentInfo(&made, &cursor, static_cast<long>(der.size())));
    if (!envelope) {
        // d2i frees the object it was handed when it fails.
        DrainOpenSslErrors();
        throw CertServiceError(ErrorKind::Damaged, kDamagedMessage);
    }
    if (cursor != reinterpret_cast<const unsigned char*>(der.constData()) + der.size()) {
        throw CertServiceError(ErrorKind::Damaged, kDamagedMessage, QStringLiteral("bytes after the message"));
    }
    // AuthEnvelopedData is what openssl cms -encrypt makes with AES-GCM.
    const int type = OBJ_obj2nid(CMS_get0_type(envelope.get()));
    if (type != NID_pkcs7_enveloped && type != NID_id_smime_ct_authEnvelopedData) {
        throw CertServiceError(ErrorKind::Input, notEnvelope);
    }
    return envelope;
}

// True when the content cipher's parameters were what failed: the one case
// that the short-key context can read (RC2 with 56 effective bits).
bool ParametersRefused() {
    const unsigned long code = ERR_peek_last_error();
    return ERR_GET_LIB(code) == ERR_LIB_CMS && ERR_GET_REASON(code) == CMS_R_CIPHER_PARAMETER_INITIALISATION_ERROR;
}

}  // namespace

void MakeEnvelope(const ContentString& content, const CipherChoice& cipher, const AddRecipients& addRecipients,
                  int encoding, const Sink& write) {
    if (encoding != Encoding::Base64 && encoding != Encoding::Binary) {
        throw CertServiceError(ErrorKind::UnsupportedChoice, QStringLiteral("Codificação inválida: %1.").arg(encoding));
    }
    const bool shortKey = cipher.opensslName == nullptr;
    OSSL_LIB_CTX* context = shortKey ? ShortKeyLibraryContext() : nullptr;
    EvpCipherPtr fetched;
    const EVP_CIPHER* contentCipher = nullptr;
    if (shortKey) {
        contentCipher = ShortKeyCipher(cipher.algorithm);
    } else {
        fetched.reset(EVP_CIPHER_fetch(nullptr, cipher.opensslName, nullptr));
        contentCipher = fetched.get();
    }
    if (contentCipher == nullptr) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("A cifra %1 não está disponível.").arg(AlgorithmDisplayName(cipher.algorithm)));
    }
    // OpenSSL's stream writer fails on an empty content (its header is
    // never followed by data): that one is made whole, then written.
    const bool stream = !content.IsEmpty();
    const unsigned int flags = stream ? kFlags | CMS_STREAM : kFlags;
    const CmsContentInfoPtr envelope(
        CMS_encrypt_ex(nullptr, nullptr, contentCipher, flags | CMS_PARTIAL, context, nullptr));
    if (!envelope) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível preparar a mensagem criptografada."));
    }
    addRecipients(envelope.get());
    // A failure of the reading (a file changed meanwhile) or of the
    // writing (a full disk), kept while OpenSSL unwinds.
    std::exception_ptr failure;
    ContentReader reader(content);
    const BioPtr input = ContentSourceBio(&reader, &failure);
    // OpenSSL writes the stream in pieces of a few KiB: they go out in
    // batches, not a system call each.
    constexpr qsizetype kBatch = 256 * 1024;
    QByteArray batch;
    batch.reserve(kBatch);
    const Sink batched = [&](QByteArrayView piece) {
        if (batch.size() + piece.size() > kBatch && !batch.isEmpty()) {
            write(batch);
            batch.resize(0);
        }
        if (piece.size() >= kBatch) {
            write(piece);
        } else {
            batch.append(piece);
        }
    };
    const BioPtr sink = encoding == Encoding::Binary ? SinkBio(&batched, &failure) : Base64LinesBio(&write, &failure);
    const bool written = stream ? i2d_CMS_bio_stream(sink.get(), envelope.get(), input.get(), static_cast<int>(flags)) == 1
                                : CMS_final(envelope.get(), input.get(), nullptr, flags) == 1 &&
                                      i2d_CMS_bio(sink.get(), envelope.get()) == 1;
    if (failure) {
        DrainOpenSslErrors();
        std::rethrow_exception(failure);
    }
    if (!written) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível criptografar o conteúdo."));
    }
    if (encoding == Encoding::Base64) {
        FinishBase64Lines(sink.get());
    } else if (!batch.isEmpty()) {
        write(batch);
    }
}

QByteArray MakeEnvelope(const ContentString& content, const CipherChoice& cipher, const AddRecipients& addRecipients,
                        int encoding) {
    QByteArray output;
    // Room for the whole output at once: the content, a little for the
    // recipients and the stream's chunk headers, and the text's growth.
    const qint64 binarySize = content.Size() + content.Size() / 256 + 64 * 1024;
    output.reserve(encoding == Encoding::Binary ? binarySize : (binarySize + 2) / 3 * 4 + (binarySize / 48 + 1) * 2);
    MakeEnvelope(content, cipher, addRecipients, encoding, [&](QByteArrayView piece) { output.append(piece); });
    return output;
}

QByteArray OpenEnvelope(QByteArray der, const QString& notEnvelope, const OpenContentKey& openContentKey) {
    // First in the process's own context; again in the short-key one only
    // when the content cipher's parameters were refused.
    for (int attempt = 0; attempt < 2; ++attempt) {
        OSSL_LIB_CTX* context = attempt == 0 ? nullptr : ShortKeyLibraryContext();
        const CmsContentInfoPtr envelope = Parse(der, context, notEnvelope);
        // The parsed message holds the encrypted content itself: the
        // encoded one goes now, and is made again for a second reading.
        der = QByteArray();
        openContentKey(envelope.get());
        QByteArray content;
        if (ASN1_OCTET_STRING** encrypted = CMS_get0_content(envelope.get()); encrypted != nullptr && *encrypted != nullptr) {
            content.reserve(ASN1_STRING_length(*encrypted));
        }
        const BioPtr output = AppendingBio(&content);
        ERR_clear_error();
        if (CMS_decrypt(envelope.get(), nullptr, nullptr, nullptr, output.get(), kFlags) == 1) {
            return content;
        }
        OPENSSL_cleanse(content.data(), static_cast<size_t>(content.size()));
        if (context != nullptr || !ParametersRefused()) {
            ThrowOpenSslError(ErrorKind::Damaged, kDamagedMessage);
        }
        DrainOpenSslErrors();
        der = ToDer(envelope.get());
    }
    throw CertServiceError(ErrorKind::Damaged, kDamagedMessage);
}

void OpenWhole(ContentString message, ContentString& content, const OpenMessage& open) {
    if (!message.IsStreamed()) {
        open(std::move(message), nullptr);
        return;
    }
    QByteArray opened;
    const std::function<void(QByteArrayView)> gather = [&](QByteArrayView piece) { opened.append(piece); };
    open(std::move(message), &gather);
    content = ContentString::FromBytes(std::move(opened));
}

}  // namespace certservice::cms
