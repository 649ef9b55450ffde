/*
 * Finds the private key behind a certificate on a token, logs in and hands the key out as an
 * object that keeps the tokens reserved while it lives. KeyFor takes the token lock, locates the
 * certificate, moves the lock into a TokenKey, and only then logs in and fetches the key. The
 * order matters, because TokenKey's destructor undoes the reservation on success and on an
 * exception alike. LogInToTokenOf uses the same path just for the login.
 */
#include "TokenKeys.h"

#include "certificate/CertificateDer.h"
#include "CertServiceError.h"
#include "certificate/Certificate.h"
#include "TokenCertificates.h"
#include "TokenLogin.h"
#include "TokenRegistry.h"
#include "Tokens.h"
#include "WorkStage.h"

#include <openssl/err.h>

namespace certservice::token {

namespace {

// Ties a key to the token lock. Other threads wait until it is destroyed, while the thread that
// holds it may lock again, as the mutex is recursive. A mutex must be unlocked by its owner, so
// the object has to be destroyed on the thread that created it.
class TokenKey final : public keys::PrivateKey {
public:
    TokenKey(std::unique_lock<std::recursive_mutex> lock, keys::KeyPlace place)
        : lock_(std::move(lock)), place_(std::move(place)) {
        HoldTokens();
    }
    ~TokenKey() override {
        // The key goes first, while the tokens are still held. The lock is released last, when
        // lock_ is destroyed after this body has run.
        key_.reset();
        // Null when KeyFor threw before reaching Take.
        if (module_ != nullptr) {
            module_->SetContextPin(nullptr);
        }
        ReleaseTokens();
    }

    EVP_PKEY* Evp() const override { return key_.get(); }
    bool Exportable() const override { return false; }
    const keys::KeyPlace& Place() const override { return place_; }

    // Separate from the constructor because the object must exist, holding the lock, before the
    // login that makes the key reachable.
    void Take(EvpPkeyPtr key, LoadedModule* module) {
        key_ = std::move(key);
        module_ = module;
    }

private:
    // Held while the key lives: the token serves this operation alone.
    std::unique_lock<std::recursive_mutex> lock_;
    keys::KeyPlace place_;
    EvpPkeyPtr key_;
    LoadedModule* module_ = nullptr;
};

struct Located {
    LoadedModule* module = nullptr;
    PKCS11_SLOT* slot = nullptr;
    const PKCS11_CERT* certificate = nullptr;
};

// The token certificate with these bytes in slot, or nullptr.
const PKCS11_CERT* CertificateIn(PKCS11_SLOT* slot, const QByteArray& der) {
    PKCS11_CERT* certificates = nullptr;
    unsigned int count = 0;
    if (slot->token == nullptr || !slot->token->initialized ||
        PKCS11_enumerate_certs(slot->token, &certificates, &count) != 0) {
        ERR_clear_error();
        return nullptr;
    }
    for (unsigned int i = 0; i < count; ++i) {
        // The whole encoding is compared, so a renewed certificate with the same subject or key
        // does not match. The pointer returned stays libp11's.
        if (certificates[i].x509 != nullptr && CertificateDer(certificates[i].x509) == der) {
            return &certificates[i];
        }
    }
    return nullptr;
}

// The listed certificate's own token, which must still be there.
Located LocateListed(const TokenKeyFacts& facts, const QByteArray& der) {
    // Each failure ends in ThrowTokenAbsent: no such module, an empty slot, another serial number
    // or a certificate no longer there. The result therefore always has a certificate.
    const QString place = TokenPlaceText(facts.tokenLabel, facts.slotDescription);
    for (LoadedModule* module : CurrentModules()) {
        if (SameModuleKey(module->entry().path) != SameModuleKey(facts.modulePath)) {
            continue;
        }
        PKCS11_SLOT* slot = module->SlotWithId(facts.slotId);
        if (slot == nullptr || slot->token == nullptr || !module->FlagsOf(facts.slotId).present ||
            Pkcs11Text(slot->token->serialnr) != facts.tokenSerial) {
            break;
        }
        if (const PKCS11_CERT* certificate = CertificateIn(slot, der)) {
            return {module, slot, certificate};
        }
        break;
    }
    ThrowTokenAbsent(place);
}

// Any present token that holds these bytes with a key.
Located LocateAnywhere(const QByteArray& der) {
    for (LoadedModule* module : CurrentModules()) {
        for (unsigned int s = 0; s < module->slotCount(); ++s) {
            PKCS11_SLOT* slot = module->slotAt(s);
            const PKCS11_CERT* certificate = CertificateIn(slot, der);
            // The null test also vouches for slot->token, which CertificateIn has checked.
            // loginRequired is passed without asking whether a login took place, so an end-entity
            // certificate may be accepted here and its key found missing only after LogIn.
            if (certificate != nullptr &&
                HasKeyOnToken(slot, *certificate, slot->token->loginRequired != 0)) {
                return {module, slot, certificate};
            }
        }
    }
    return {};
}

// Looks among private keys only, and so runs after LogIn: before it, the token may not show them.
PKCS11_KEY* KeyWithId(PKCS11_SLOT* slot, const PKCS11_CERT& certificate) {
    PKCS11_KEY* keys = nullptr;
    unsigned int count = 0;
    if (PKCS11_enumerate_keys(slot->token, &keys, &count) != 0) {
        ERR_clear_error();
        return nullptr;
    }
    for (unsigned int i = 0; i < count; ++i) {
        if (SameKeyId(keys[i], certificate)) {
            return &keys[i];
        }
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<keys::PrivateKey> TokenKeys::KeyFor(const Certificate& certificate) const {
    // Every signature or decryption with a token's key begins here: a
    // cancelled work stops before the next token operation.
    TellStage(QString());
    auto lock = LockTokens();
    const QByteArray der = certificate.der();
    const std::optional<TokenKeyFacts>& facts = certificate.facts().token;
    // A certificate listed from a token is sought on that token alone, and its absence throws. Any
    // other is sought on all tokens, and finding none gives nullptr, meaning that no token has its
    // key.
    const Located located = facts ? LocateListed(*facts, der) : LocateAnywhere(der);
    if (located.certificate == nullptr) {
        return nullptr;
    }
    PKCS11_SLOT* slot = located.slot;
    keys::KeyPlace place{keys::KeyPlace::Kind::Token, Pkcs11Text(slot->token->label), Pkcs11Text(slot->description)};
    const QString placeText = TokenPlaceText(place.tokenLabel, place.slotDescription);
    // Created before the login: if anything below throws, its destructor lets go of the tokens and
    // the lock. The place is copied, not moved.
    auto key = std::make_unique<TokenKey>(std::move(lock), place);
    SlotLogin& login = LogIn(*located.module, slot);
    PKCS11_KEY* tokenKey = KeyWithId(slot, *located.certificate);
    if (tokenKey == nullptr) {
        throw CertServiceError(ErrorKind::NotFound, QStringLiteral("O token %1 não tem a chave privada de \"%2\".")
                                   .arg(placeText, certificate.GetInfo(CertInfo::SubjectSimpleName)));
    }
    EvpPkeyPtr evp(PKCS11_get_private_key(tokenKey));
    if (!evp) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("A chave privada de \"%1\" no token %2 não pôde ser usada.")
                              .arg(certificate.GetInfo(CertInfo::SubjectSimpleName), placeText));
    }
    // A key that wants the PIN before each use gets the command's again.
    located.module->SetContextPin(login.pin.size() > 0 ? reinterpret_cast<const char*>(login.pin.data()) : nullptr);
    // From here on the destructor knows the module and clears the context PIN when the key goes.
    key->Take(std::move(evp), located.module);
    return key;
}

}  // namespace certservice::token

namespace certservice {

void LogInToTokenOf(const ICertificate2& certificate) {
    const auto* own = dynamic_cast<const Certificate*>(&certificate);
    // Certificates of another class, or without token facts, are left alone with no search of the
    // tokens. For the rest, what KeyFor throws reaches the caller.
    if (own == nullptr || !own->facts().token) {
        return;
    }
    // Reaching the key logs in for the command; the key itself goes at once.
    token::TokenKeys().KeyFor(*own);
}

}  // namespace certservice
