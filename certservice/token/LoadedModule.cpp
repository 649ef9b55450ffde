#include "LoadedModule.h"

#include "CertServiceError.h"
#include "ModuleProbe.h"
#include "ServiceLog.h"

#include <openssl/err.h>
#include <openssl/ui.h>

#include <dlfcn.h>

namespace certservice::token {

namespace {

// libp11 asks its UI method for the PIN of a key that wants a login before
// each use; the answer is the PIN given for the command, never a prompt.
int GivePin(UI* ui, UI_STRING* question) {
    const auto* module = static_cast<const LoadedModule*>(UI_get0_user_data(ui));
    const UI_string_types type = UI_get_string_type(question);
    if (type != UIT_PROMPT && type != UIT_VERIFY) {
        return 1;
    }
    if (module == nullptr || module->contextPin() == nullptr) {
        return 0;
    }
    return UI_set_result(ui, question, module->contextPin()) == 0 ? 1 : 0;
}

int SayNothing(UI*, UI_STRING*) {
    return 1;
}

}  // namespace

QString Pkcs11Text(const char* text) {
    return text == nullptr ? QString() : QString::fromUtf8(text).trimmed();
}

std::optional<unsigned long> LastModuleReturnValue() {
    std::optional<unsigned long> value;
    const int moduleLibrary = ERR_get_CKR_code();
    for (unsigned long code = ERR_get_error(); code != 0; code = ERR_get_error()) {
        if (ERR_GET_LIB(code) == moduleLibrary) {
            value = static_cast<unsigned long>(ERR_GET_REASON(code));
        }
    }
    return value;
}

LoadedModule::LoadedModule(ModuleEntry entry) : entry_(std::move(entry)) {
    const QByteArray path = entry_.path.toLocal8Bit();
    // What is in OpenSSL's queue already is not this module's reason.
    ERR_clear_error();
    // Tried first in a process of its own: a driver that crashes or hangs
    // is refused there, not here.
    failure_ = ProbeModule(entry_.path);
    PKCS11_CTX* context = failure_.isEmpty() ? PKCS11_CTX_new() : nullptr;
    if (!failure_.isEmpty()) {
        // refused by the probe: never loaded here
    } else if (context == nullptr) {
        failure_ = QStringLiteral("sem memória");
    } else if (PKCS11_CTX_load(context, path.constData()) != 0) {
        // libp11's last word is the module's own (its C_Initialize's, or
        // that it does not load); what went before is OpenSSL's search.
        const QString reason = DrainOpenSslErrors().section(QStringLiteral("; "), -1);
        failure_ = reason.isEmpty() ? QStringLiteral("não é um módulo PKCS #11 que se possa carregar") : reason;
        PKCS11_CTX_free(context);
        context = nullptr;
    }
    if (context == nullptr) {
        qCWarning(chancelaLog).noquote()
            << QStringLiteral("O módulo PKCS #11 \"%1\" (%2) não pôde ser carregado e foi ignorado: %3")
                   .arg(entry_.name, entry_.path, failure_);
        return;
    }
    context_ = context;
    // The module is loaded already: this only takes its function list.
    library_ = dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD);
    auto* getFunctionList =
        library_ != nullptr ? reinterpret_cast<CK_C_GetFunctionList>(dlsym(library_, "C_GetFunctionList")) : nullptr;
    if (getFunctionList == nullptr || getFunctionList(&functions_) != CKR_OK) {
        functions_ = nullptr;
    }
    pinMethod_ = UI_create_method("chancela-pin");
    if (pinMethod_ != nullptr) {
        UI_method_set_reader(pinMethod_, GivePin);
        UI_method_set_writer(pinMethod_, SayNothing);
        PKCS11_set_ui_method(context_, pinMethod_, this);
    }
    Reread();
}

LoadedModule::~LoadedModule() {
    ReleaseSlots();
    if (library_ != nullptr) {
        dlclose(library_);
    }
    if (context_ != nullptr) {
        PKCS11_CTX_unload(context_);
        PKCS11_CTX_free(context_);
    }
    if (pinMethod_ != nullptr) {
        UI_destroy_method(pinMethod_);
    }
}

void LoadedModule::ReleaseSlots() noexcept {
    if (slots_ != nullptr) {
        PKCS11_release_all_slots(context_, slots_, slotCount_);
        slots_ = nullptr;
        slotCount_ = 0;
    }
}

void LoadedModule::Reread() {
    if (context_ == nullptr) {
        return;
    }
    ReleaseSlots();
    if (PKCS11_enumerate_slots(context_, &slots_, &slotCount_) != 0) {
        // A module without a reader says so as a failure: nothing to list.
        slots_ = nullptr;
        slotCount_ = 0;
        const QString reason = DrainOpenSslErrors();
        if (!reason.isEmpty() && reason != lastListingFailure_) {
            qCWarning(chancelaLog).noquote()
                << QStringLiteral("O módulo PKCS #11 \"%1\" não listou seus leitores: %2").arg(entry_.name, reason);
        }
        lastListingFailure_ = reason;
    }
}

PKCS11_SLOT* LoadedModule::SlotWithId(unsigned long slotId) const {
    for (unsigned int i = 0; i < slotCount_; ++i) {
        if (PKCS11_get_slotid_from_slot(&slots_[i]) == slotId) {
            return &slots_[i];
        }
    }
    return nullptr;
}

TokenFlags LoadedModule::FlagsOf(unsigned long slotId) const {
    TokenFlags flags;
    if (functions_ == nullptr) {
        // libp11's copy, as the slot list was read.
        const PKCS11_SLOT* slot = SlotWithId(slotId);
        if (slot != nullptr && slot->token != nullptr) {
            const PKCS11_TOKEN& token = *slot->token;
            flags = {true, token.initialized != 0, token.loginRequired != 0, token.secureLogin != 0,
                     token.userPinCountLow != 0, token.userPinFinalTry != 0, token.userPinLocked != 0};
        }
        return flags;
    }
    CK_TOKEN_INFO info{};
    if (functions_->C_GetTokenInfo(slotId, &info) != CKR_OK) {
        return flags;  // no token there (any more)
    }
    flags.present = true;
    flags.initialized = (info.flags & CKF_TOKEN_INITIALIZED) != 0;
    flags.loginRequired = (info.flags & CKF_LOGIN_REQUIRED) != 0;
    flags.protectedPath = (info.flags & CKF_PROTECTED_AUTHENTICATION_PATH) != 0;
    flags.countLow = (info.flags & CKF_USER_PIN_COUNT_LOW) != 0;
    flags.finalTry = (info.flags & CKF_USER_PIN_FINAL_TRY) != 0;
    flags.locked = (info.flags & CKF_USER_PIN_LOCKED) != 0;
    return flags;
}

}  // namespace certservice::token
