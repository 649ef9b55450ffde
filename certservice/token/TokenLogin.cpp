/*
 * Logs the current command in to one token and turns a refusal into an error the user can act on.
 * LogIn first looks for a login already recorded in the registry, then checks the token's flags,
 * and only then asks for a PIN and spends a try. Each successful way out goes through RecordLogin,
 * so later calls in the command find the login, and ReleaseTokens logs it out when the last hold
 * goes. The registry and the libp11 slot are shared, which is why the caller must hold the token
 * lock and a hold throughout.
 */
#include "TokenLogin.h"

#include "CertServiceError.h"
#include "PinHooks.h"
#include "TokenCertificates.h"

#include <openssl/crypto.h>

#include <cstring>

namespace certservice::token {

namespace {

QString PlaceOf(PKCS11_SLOT* slot) {
    // An empty slot has no token object, so the label is read only when there is one. LogIn builds
    // this text before it tests for presence, to name the place in the error.
    return TokenPlaceText(Pkcs11Text(slot->token != nullptr ? slot->token->label : nullptr),
                          Pkcs11Text(slot->description));
}

// The PIN as PKCS #11 takes it, in a buffer that is wiped; the text it came
// in is wiped too.
storage::SecretBytes PinBytes(QString& pin) {
    QByteArray utf8 = pin.toUtf8();
    // One byte more than the text, for the closing NUL: the PIN "1234" takes 5 bytes. PKCS11_login
    // is given no length and relies on that NUL.
    storage::SecretBytes bytes(static_cast<std::size_t>(utf8.size()) + 1);
    if (!utf8.isEmpty()) {
        std::memcpy(bytes.data(), utf8.constData(), static_cast<std::size_t>(utf8.size()));
        OPENSSL_cleanse(utf8.data(), static_cast<std::size_t>(utf8.size()));
    }
    bytes.data()[bytes.size() - 1] = 0;
    pin.detach();
    OPENSSL_cleanse(pin.data(), static_cast<std::size_t>(pin.size()) * sizeof(QChar));
    pin.clear();
    return bytes;
}

[[noreturn]] void ThrowLocked(const QString& place) {
    throw CertServiceError(ErrorKind::RefusedByPolicy, QStringLiteral("O PIN do token %1 está bloqueado: nenhuma tentativa foi feita. "
                                          "Desbloqueie-o com a ferramenta do fabricante do token.")
                               .arg(place));
}

[[noreturn]] void ThrowLoginFailure(LoadedModule& module, unsigned long slotId, const QString& place) {
    const std::optional<unsigned long> returned = LastModuleReturnValue();
    // The flags are read again after the failed try, so the warning below speaks of the tries left
    // now, not of those before it.
    const TokenFlags after = module.FlagsOf(slotId);
    if (returned == CKR_PIN_LOCKED || after.locked) {
        ThrowLocked(place);
    }
    // With no return value the optional equals none of these codes, and only the flags can decide
    // the error.
    if (returned == CKR_PIN_INCORRECT || returned == CKR_PIN_LEN_RANGE || returned == CKR_PIN_INVALID) {
        QString message = QStringLiteral("O PIN do token %1 está incorreto.").arg(place);
        // Tested before countLow, so that the stronger warning wins when a token sets both flags.
        if (after.finalTry) {
            message += QStringLiteral(" Resta uma só tentativa antes de o PIN ser bloqueado.");
        } else if (after.countLow) {
            message += QStringLiteral(" Restam poucas tentativas antes de o PIN ser bloqueado.");
        }
        throw CertServiceError(ErrorKind::WrongPassword, message);
    }
    if (returned == CKR_TOKEN_NOT_PRESENT || returned == CKR_DEVICE_REMOVED || !after.present) {
        ThrowTokenAbsent(place);
    }
    // The code is shown in hexadecimal: 48 becomes "CKR 0x30".
    throw CertServiceError(ErrorKind::Input, QStringLiteral("Não foi possível entrar no token %1.").arg(place),
                           returned ? QStringLiteral("CKR 0x%1").arg(*returned, 0, 16) : QString());
}

}  // namespace

void ThrowTokenAbsent(const QString& place) {
    throw CertServiceError(ErrorKind::NotFound, QStringLiteral("O token %1 não está presente: conecte-o e tente de novo.").arg(place));
}

SlotLogin& LogIn(LoadedModule& module, PKCS11_SLOT* slot) {
    const unsigned long slotId = PKCS11_get_slotid_from_slot(slot);
    if (SlotLogin* login = FindLogin(&module, slotId)) {
        return *login;
    }
    const QString place = PlaceOf(slot);
    const TokenFlags flags = module.FlagsOf(slotId);
    if (!flags.present) {
        ThrowTokenAbsent(place);
    }
    int loggedIn = 0;
    // A token that needs no login, or has one already, is recorded with an empty PIN and nobody is
    // prompted. loggedIn counts only when the call itself returned 0.
    if (!flags.loginRequired || (PKCS11_is_logged_in(slot, 0, &loggedIn) == 0 && loggedIn)) {
        return RecordLogin(&module, slotId, storage::SecretBytes());
    }
    // Drops what a failed login query may have left in OpenSSL's error queue before the real
    // login.
    ERR_clear_error();
    // Comes before both the keypad and the typed PIN, so neither is tried on a locked token.
    if (flags.locked) {
        ThrowLocked(place);
    }
    if (flags.protectedPath) {
        // The PIN is typed on the reader's own keypad.
        if (PKCS11_login(slot, 0, nullptr) != 0) {
            ThrowLoginFailure(module, slotId, place);
        }
        return RecordLogin(&module, slotId, storage::SecretBytes());
    }
    // Asked before the PIN prompt: a user who declines has typed nothing and the last try is kept.
    if (flags.finalTry && !ConfirmLastTry()) {
        throw CertServiceError(ErrorKind::RefusedByPolicy,
            QStringLiteral("O PIN do token %1 não foi tentado: resta uma só tentativa antes de o PIN ser bloqueado.")
                .arg(place));
    }
    PinRequest request;
    request.tokenLabel = Pkcs11Text(slot->token->label);
    request.slotDescription = Pkcs11Text(slot->description);
    request.countLow = flags.countLow || flags.finalTry;
    std::optional<QString> answer = AskPin(request);
    if (!answer) {
        throw CertServiceError(ErrorKind::Input, QStringLiteral("O PIN do token %1 não foi dado: nada foi feito.").arg(place));
    }
    // An empty PIN is never right, and the token would count it as a wrong
    // try: it is refused before any login.
    if (answer->isEmpty()) {
        throw CertServiceError(ErrorKind::Input,
                               QStringLiteral("O PIN do token %1 está vazio: nenhuma tentativa foi feita.").arg(place));
    }
    storage::SecretBytes pin = PinBytes(*answer);
    if (PKCS11_login(slot, 0, reinterpret_cast<const char*>(pin.data())) != 0) {
        ThrowLoginFailure(module, slotId, place);
    }
    // Reached only after the token took the PIN, so a wrong one is never recorded and the next
    // LogIn asks again.
    return RecordLogin(&module, slotId, std::move(pin));
}

}  // namespace certservice::token
