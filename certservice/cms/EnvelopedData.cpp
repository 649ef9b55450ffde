/*
 * Encrypts content for a list of certificates and opens such envelopes with whichever matching
 * private key the user holds. Encryption settles the cipher and checks that there is a recipient,
 * then hands MakeEnvelope a callback that adds each certificate. Decrypt, through OpenWhole, and
 * DecryptTo both end in Open, which builds one key callback: it finds the user's certificate among
 * the recipients, fetches its private key and unlocks the content key. Open tries the chunked
 * reader first when there is a sink and a streamed message, and otherwise opens the message whole.
 * Without a sink the plaintext lands in content_, the same field that encryption reads from.
 */
#include "cms/EnvelopedData.h"

#include "OpenSslPtr.h"
#include "cms/Envelope.h"
#include "cms/EnvelopeStream.h"
#include "cms/MessageText.h"
#include "keys/PrivateKey.h"
#include "StoreNames.h"
#include "storage/StoreRepository.h"
#include "token/TokenCertificates.h"

#include <openssl/err.h>

namespace certservice::cms {

namespace {

QString NameOf(const Certificate& certificate) {
    return certificate.GetInfo(CertInfo::SubjectSimpleName);
}

void AddCertificateRecipient(CMS_ContentInfo* envelope, const Certificate& certificate) {
    X509* x509 = certificate.x509();
    const int keyType = EVP_PKEY_get_base_id(X509_get0_pubkey(x509));
    if (keyType != EVP_PKEY_RSA && keyType != EVP_PKEY_EC) {
        throw CertServiceError(ErrorKind::RefusedByPolicy, QStringLiteral("O certificado \"%1\" não tem chave RSA nem EC: não serve para envelopes.")
                                   .arg(NameOf(certificate)));
    }
    // For EC, the key wrap is chosen here (CMS_KEY_PARAM): AES key wrap
    // with padding takes the 5- and 8-byte content keys of the 40- and
    // 64-bit ciphers, which the plain AES key wrap refuses.
    const unsigned int flags = keyType == EVP_PKEY_EC ? CMS_KEY_PARAM : 0;
    CMS_RecipientInfo* recipient = CMS_add1_recipient_cert(envelope, x509, flags);
    if (recipient == nullptr) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível preparar o envelope para \"%1\".").arg(NameOf(certificate)));
    }
    // Only the wrap cipher is set, with no key or IV: the wrapping key does not exist until the
    // ECDH agreement is made for this recipient. It has to be chosen before the content key is
    // wrapped.
    if (keyType == EVP_PKEY_EC &&
        EVP_EncryptInit_ex(CMS_RecipientInfo_kari_get0_ctx(recipient), EVP_aes_128_wrap_pad(), nullptr, nullptr,
                           nullptr) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível preparar o envelope para \"%1\".").arg(NameOf(certificate)));
    }
}

// Whether the recipient info names this certificate, by issuer and serial
// number or by subject key identifier.
bool Names(CMS_RecipientInfo* recipient, X509* certificate) {
    // The OpenSSL compare functions return 0 on a match, as strcmp does.
    switch (CMS_RecipientInfo_type(recipient)) {
    case CMS_RECIPINFO_TRANS:
        return CMS_RecipientInfo_ktri_cert_cmp(recipient, certificate) == 0;
    case CMS_RECIPINFO_AGREE: {
        // One key agreement entry can hold encrypted keys for several recipients, so each is
        // compared. The stack still belongs to the message and is not freed here.
        STACK_OF(CMS_RecipientEncryptedKey)* keys = CMS_RecipientInfo_kari_get0_reks(recipient);
        for (int i = 0; i < sk_CMS_RecipientEncryptedKey_num(keys); ++i) {
            if (CMS_RecipientEncryptedKey_cert_cmp(sk_CMS_RecipientEncryptedKey_value(keys, i), certificate) == 0) {
                return true;
            }
        }
        return false;
    }
    // Other kinds, such as password recipients, name no certificate.
    default:
        return false;
    }
}

bool HasCertificateRecipient(CMS_ContentInfo* envelope) {
    // When the message has no recipient infos the stack is null, its count is -1, and the loop is
    // skipped.
    STACK_OF(CMS_RecipientInfo)* recipients = CMS_get0_RecipientInfos(envelope);
    for (int i = 0; i < sk_CMS_RecipientInfo_num(recipients); ++i) {
        const int type = CMS_RecipientInfo_type(sk_CMS_RecipientInfo_value(recipients, i));
        if (type == CMS_RECIPINFO_TRANS || type == CMS_RECIPINFO_AGREE) {
            return true;
        }
    }
    return false;
}

// The first certificate with a private key that the envelope names as a
// recipient, looked for in every store, "My" first: a key imported with a
// certificate into another store opens envelopes too.
std::shared_ptr<Certificate> OwnRecipient(CMS_ContentInfo* envelope) {
    STACK_OF(CMS_RecipientInfo)* recipients = CMS_get0_RecipientInfos(envelope);
    for (const storage::StoreName& storeName : storage::kStoreNames) {
        std::vector<storage::StoredCertificate> rows = storage::ReadStore(storeName.name.toString());
        // "My" lists the certificates of the tokens present too.
        if (storeName.name == storage::kMyStore) {
            token::AddTokenCertificates(rows);
        }
        for (storage::StoredCertificate& row : rows) {
            // Checked before the row is parsed, and before its facts are moved out below.
            if (!row.facts.hasPrivateKey) {
                continue;
            }
            auto certificate = Certificate::FromStore(std::move(row.der), std::move(row.facts));
            // Store order decides, not the order in the envelope: if it lists B then A, and the
            // user holds A in "My" and B in a later store, A is returned.
            for (int i = 0; i < sk_CMS_RecipientInfo_num(recipients); ++i) {
                if (Names(sk_CMS_RecipientInfo_value(recipients, i), certificate->x509())) {
                    return certificate;
                }
            }
        }
    }
    return nullptr;
}

// "Pessoal, Outras Pessoas, ... e ...": the stores OwnRecipient searched.
QString SearchedStores() {
    QStringList captions;
    for (const storage::StoreName& storeName : storage::kStoreNames) {
        captions.append(storeName.caption.toString());
    }
    // takeLast also removes the caption, so the join covers only the others: X, Y, Z becomes "X, Y
    // e Z". It needs a list that is not empty.
    const QString last = captions.takeLast();
    return captions.join(QStringLiteral(", ")) + QStringLiteral(" e ") + last;
}

}  // namespace

EnvelopedData::EnvelopedData()
    : algorithm_(std::make_shared<cms::Algorithm>()), recipients_(std::make_shared<cms::Recipients>()) {}

ContentString EnvelopedData::Encrypt(int encoding) {
    QByteArray message;
    EncryptTo(encoding, [&](QByteArrayView piece) { message.append(piece); });
    return ContentString::FromBytes(std::move(message));
}

void EnvelopedData::EncryptTo(int encoding, const std::function<void(QByteArrayView)>& write) {
    // Both the cipher and the recipient list are checked before MakeEnvelope gets the sink, so a
    // refusal here leaves the output untouched.
    const CipherChoice& cipher = AcceptedCipher(algorithm_->Name(), algorithm_->KeyLength());
    if (recipients_->certificates().empty()) {
        throw CertServiceError(ErrorKind::Internal, QStringLiteral("O envelope não tem destinatário."));
    }
    MakeEnvelope(content_, cipher, [&](CMS_ContentInfo* envelope) {
        for (const auto& certificate : recipients_->certificates()) {
            AddCertificateRecipient(envelope, *certificate);
        }
    }, encoding, write);
}

void EnvelopedData::Decrypt(ContentString message) {
    OpenWhole(std::move(message), content_, [this](ContentString whole, const std::function<void(QByteArrayView)>* write) {
        Open(std::move(whole), write);
    });
}

// The sink is passed by address and is never null here, so Open leaves content_ alone.
void EnvelopedData::DecryptTo(ContentString message, const std::function<void(QByteArrayView)>& write) {
    Open(std::move(message), &write);
}

void EnvelopedData::Open(ContentString message, const std::function<void(QByteArrayView)>* write) {
    const QString notEnvelope = QStringLiteral("O arquivo não é um envelope.");
    const OpenContentKey openKey = [&](CMS_ContentInfo* envelope) {
        // Tested before the stores are searched, so that a message without certificate recipients
        // is reported as no envelope rather than as one addressed to somebody else.
        if (!HasCertificateRecipient(envelope)) {
            throw CertServiceError(ErrorKind::Input, notEnvelope);
        }
        const std::shared_ptr<Certificate> recipient = OwnRecipient(envelope);
        if (!recipient) {
            throw CertServiceError(ErrorKind::NotFound,
                QStringLiteral("Este envelope não é dirigido a nenhum dos seus certificados com chave privada "
                               "(procurados em %1).")
                    .arg(SearchedStores()));
        }
        // The content key is decrypted here; the private key goes right after.
        const std::unique_ptr<keys::PrivateKey> key = keys::FindPrivateKey(*recipient);
        // The store row said there is a private key, but the key itself may still not be found. No
        // other recipient is tried then.
        if (!key) {
            throw CertServiceError(ErrorKind::NotFound,
                QStringLiteral("A chave privada de \"%1\" não foi encontrada.").arg(NameOf(*recipient)));
        }
        // The null peer makes OpenSSL take the sender's public key for ECDH from the message
        // itself. Passing the certificate ties the attempt to the recipient entry that names it.
        if (CMS_decrypt_set1_pkey_and_peer(envelope, key->Evp(), recipient->x509(), nullptr) != 1) {
            ThrowOpenSslError(ErrorKind::Damaged, QStringLiteral("A chave privada de \"%1\" não abre este envelope.")
                                  .arg(NameOf(*recipient)));
        }
    };
    // The order matters: write is tested before it is dereferenced. A false result means nothing
    // was written, so the whole read below can start again without repeating output; message is
    // only lent here and is still intact for it.
    if (write != nullptr && message.IsStreamed() && OpenEnvelopeStreamed(message, notEnvelope, openKey, *write)) {
        return;
    }
    QByteArray content = OpenEnvelope(DecodeMessage(std::move(message)), notEnvelope, openKey);
    if (write != nullptr) {
        (*write)(content);
        // Wipes the plaintext before its memory is released, so a sink must have copied whatever
        // it wants to keep by the time it returns.
        OPENSSL_cleanse(content.data(), static_cast<size_t>(content.size()));
        return;
    }
    // Reached only once the envelope has opened: a throw above skips this assignment.
    content_ = ContentString::FromBytes(std::move(content));
}

}  // namespace certservice::cms
