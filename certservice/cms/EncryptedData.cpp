#include "cms/EncryptedData.h"

#include "OpenSslPtr.h"
#include "cms/Envelope.h"
#include "cms/EnvelopeStream.h"
#include "cms/MessageText.h"
#include "cms/PasswordDerivationCost.h"
#include "cms/PasswordRecipient.h"

#include <openssl/cmserr.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include <cstring>

namespace certservice::cms {

namespace {

const QString kWrongPassword = QStringLiteral("A senha está incorreta.");
const QString kNoPassword = QStringLiteral("Nenhuma senha foi informada.");

// The cipher that wraps the content key under the password's key. RFC 3211
// wraps a key with a 4-byte header into at least two cipher blocks, and
// OpenSSL refuses (rather than pads) a key too short to fill two: with AES
// that is any key of 12 bytes or less (RC2 and RC4 with 40 and 56 bits,
// DES). Those are wrapped with 3DES, whose 8-byte blocks they fill; they
// are far weaker than the wrap either way. Every other key is wrapped with
// AES-256.
const EVP_CIPHER* KeyWrapCipher(const CipherChoice& cipher) {
    constexpr int kAesBlock = 16;
    constexpr int kHeader = 4;
    return cipher.keyBits / 8 + kHeader > kAesBlock ? EVP_aes_256_cbc() : EVP_des_ede3_cbc();
}

// OpenSSL writes PBKDF2 parameters without a prf whatever it is asked for,
// and an absent prf means HMAC-SHA-1 to every reader, OpenSSL included: the
// recipient's derivation is replaced by one that names HMAC-SHA-256, which
// the key is then derived with when the message is written.
void DeriveWithHmacSha256(CMS_RecipientInfo* recipient) {
    X509_ALGOR** derivation = KeyDerivationAlgorithm(recipient);
    unsigned char salt[kPbkdf2SaltBytes];
    if (derivation == nullptr || RAND_bytes(salt, sizeof salt) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível proteger a mensagem com a senha."));
    }
    X509_ALGOR* withPrf = PKCS5_pbkdf2_set(kPbkdf2Iterations, salt, sizeof salt, NID_hmacWithSHA256, -1);
    if (withPrf == nullptr) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível proteger a mensagem com a senha."));
    }
    X509_ALGOR_free(*derivation);
    *derivation = withPrf;
}

void AddPasswordRecipient(CMS_ContentInfo* envelope, const CipherChoice& cipher, const storage::SecretBytes& password) {
    // OpenSSL takes the buffer and wipes it when the message is freed.
    auto* copy = static_cast<unsigned char*>(OPENSSL_malloc(password.size()));
    if (copy == nullptr) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível preparar a senha."));
    }
    std::memcpy(copy, password.data(), password.size());
    CMS_RecipientInfo* recipient =
        CMS_add0_recipient_password(envelope, kPbkdf2Iterations, NID_id_alg_PWRI_KEK, NID_hmacWithSHA256, copy,
                                    static_cast<ossl_ssize_t>(password.size()), KeyWrapCipher(cipher));
    if (recipient == nullptr) {
        OPENSSL_clear_free(copy, password.size());
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível proteger a mensagem com a senha."));
    }
    DeriveWithHmacSha256(recipient);
}

bool HasPasswordRecipient(CMS_ContentInfo* envelope) {
    STACK_OF(CMS_RecipientInfo)* recipients = CMS_get0_RecipientInfos(envelope);
    for (int i = 0; i < sk_CMS_RecipientInfo_num(recipients); ++i) {
        if (CMS_RecipientInfo_type(sk_CMS_RecipientInfo_value(recipients, i)) == CMS_RECIPINFO_PASS) {
            return true;
        }
    }
    return false;
}

}  // namespace

EncryptedData::EncryptedData() : algorithm_(std::make_shared<cms::Algorithm>()) {}

void EncryptedData::SetSecret(const QString& secret, int secretType) {
    if (secretType != SecretType::Password) {
        throw CertServiceError(ErrorKind::UnsupportedChoice, QStringLiteral("Tipo de segredo desconhecido (%1).").arg(secretType));
    }
    // toUtf8 makes a buffer of its own (no shared copy), wiped once copied.
    QByteArray utf8 = secret.toUtf8();
    storage::SecretBytes password(static_cast<std::size_t>(utf8.size()));
    if (!utf8.isEmpty()) {
        std::memcpy(password.data(), utf8.constData(), password.size());
        OPENSSL_cleanse(utf8.data(), static_cast<size_t>(utf8.size()));
    }
    password_ = std::move(password);
}

std::optional<storage::SecretBytes> EncryptedData::TakePassword() {
    std::optional<storage::SecretBytes> password = std::move(password_);
    password_.reset();
    return password;
}

ContentString EncryptedData::Encrypt(int encoding) {
    QByteArray message;
    EncryptTo(encoding, [&](QByteArrayView piece) { message.append(piece); });
    return ContentString::FromBytes(std::move(message));
}

void EncryptedData::EncryptTo(int encoding, const std::function<void(QByteArrayView)>& write) {
    const CipherChoice& cipher = AcceptedCipher(algorithm_->Name(), algorithm_->KeyLength());
    const std::optional<storage::SecretBytes> password = TakePassword();
    if (!password) {
        throw CertServiceError(ErrorKind::WrongPassword, kNoPassword);
    }
    if (password->size() == 0) {
        throw CertServiceError(ErrorKind::WrongPassword, QStringLiteral("A senha não pode ser vazia."));
    }
    MakeEnvelope(content_, cipher, [&](CMS_ContentInfo* envelope) {
        AddPasswordRecipient(envelope, cipher, *password);
    }, encoding, write);
}

void EncryptedData::Decrypt(ContentString message) {
    OpenWhole(std::move(message), content_, [this](ContentString whole, const std::function<void(QByteArrayView)>* write) {
        Open(std::move(whole), write);
    });
}

void EncryptedData::DecryptTo(ContentString message, const std::function<void(QByteArrayView)>& write) {
    Open(std::move(message), &write);
}

void EncryptedData::Open(ContentString message, const std::function<void(QByteArrayView)>* write) {
    // No password set is tried as the empty one, which some tools allow.
    std::optional<storage::SecretBytes> taken = TakePassword();
    const storage::SecretBytes password = taken ? std::move(*taken) : storage::SecretBytes();
    const QString notPasswordMessage = QStringLiteral("O arquivo não é uma mensagem criptografada com senha.");
    const OpenContentKey openKey = [&](CMS_ContentInfo* envelope) {
        if (!HasPasswordRecipient(envelope)) {
            throw CertServiceError(ErrorKind::Input, notPasswordMessage);
        }
        // What the derivation below would cost, from the fields it reads.
        RefuseCostlyPasswordDerivation(envelope);
        if (!DecryptWithPassword(envelope, const_cast<unsigned char*>(password.data()), password.size())) {
            // An unwrap that fails its check is a wrong password; anything
            // else is a password recipient that cannot be read.
            const unsigned long code = ERR_peek_last_error();
            const bool unwrapFailed = ERR_GET_LIB(code) == ERR_LIB_CMS &&
                                      (ERR_GET_REASON(code) == CMS_R_UNWRAP_FAILURE ||
                                       ERR_GET_REASON(code) == CMS_R_NO_PASSWORD);
            ThrowOpenSslError(!unwrapFailed ? ErrorKind::Damaged : ErrorKind::WrongPassword,
                              !unwrapFailed ? kDamagedMessage : password.size() == 0 ? kNoPassword : kWrongPassword);
        }
    };
    if (write != nullptr && message.IsStreamed() && OpenEnvelopeStreamed(message, notPasswordMessage, openKey, *write)) {
        return;
    }
    QByteArray content = OpenEnvelope(DecodeMessage(std::move(message)), notPasswordMessage, openKey);
    if (write != nullptr) {
        (*write)(content);
        OPENSSL_cleanse(content.data(), static_cast<size_t>(content.size()));
        return;
    }
    content_ = ContentString::FromBytes(std::move(content));
}

}  // namespace certservice::cms
