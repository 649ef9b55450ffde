// A PKCS #11 module for the tests that stands in front of a SoftHSM2 of its
// own and behaves as real tokens do where SoftHSM does not: it counts the
// logins, locks the PIN after a number of wrong tries (with the count-low
// and final-try flags on the way), can have a PIN pad, and can be taken
// out after a number of signatures. Its state lives in a file, so a child
// process (chancela-cli) and the test see the same token.
//
//   CHANCELA_SHIM_TARGET         the SoftHSM module to forward to (a copy of
//                                its .so, so it is an instance of its own)
//   CHANCELA_SHIM_SOFTHSM2_CONF  that instance's SOFTHSM2_CONF
//   CHANCELA_SHIM_STATE          the state file (KEY=NUMBER lines)
//   CHANCELA_SHIM_MAX_TRIES      wrong PINs that lock it (0: never)
//   CHANCELA_SHIM_PINPAD         the PIN the keypad types (unset: no keypad)
//   CHANCELA_SHIM_REMOVE_AFTER   signatures after which it is taken out

#include <p11-kit/pkcs11.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <string>

namespace {

CK_FUNCTION_LIST target{};
CK_FUNCTION_LIST shim{};

using State = std::map<std::string, long>;

State ReadState() {
    State state;
    const char* path = std::getenv("CHANCELA_SHIM_STATE");
    if (path == nullptr) {
        return state;
    }
    if (FILE* file = std::fopen(path, "r")) {
        char key[64];
        long value = 0;
        while (std::fscanf(file, "%63[^=]=%ld\n", key, &value) == 2) {
            state[key] = value;
        }
        std::fclose(file);
    }
    return state;
}

void WriteState(const State& state) {
    const char* path = std::getenv("CHANCELA_SHIM_STATE");
    if (path == nullptr) {
        return;
    }
    if (FILE* file = std::fopen(path, "w")) {
        for (const auto& [key, value] : state) {
            std::fprintf(file, "%s=%ld\n", key.c_str(), value);
        }
        std::fclose(file);
    }
}

long Setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::atol(value) : 0;
}

bool Removed(const State& state) {
    const long after = Setting("CHANCELA_SHIM_REMOVE_AFTER");
    return after > 0 && state.count("signs") && state.at("signs") >= after;
}

bool Locked(const State& state) {
    const long tries = Setting("CHANCELA_SHIM_MAX_TRIES");
    return tries > 0 && state.count("wrong") && state.at("wrong") >= tries;
}

CK_RV Initialize(CK_VOID_PTR arguments) {
    // SoftHSM reads its configuration when it starts: this instance's own.
    const char* own = std::getenv("CHANCELA_SHIM_SOFTHSM2_CONF");
    const char* before = std::getenv("SOFTHSM2_CONF");
    const std::string saved = before != nullptr ? before : "";
    if (own != nullptr) {
        setenv("SOFTHSM2_CONF", own, 1);
    }
    const CK_RV rv = target.C_Initialize(arguments);
    if (before != nullptr) {
        setenv("SOFTHSM2_CONF", saved.c_str(), 1);
    } else {
        unsetenv("SOFTHSM2_CONF");
    }
    return rv;
}

CK_RV GetSlotInfo(CK_SLOT_ID slot, CK_SLOT_INFO_PTR info) {
    const CK_RV rv = target.C_GetSlotInfo(slot, info);
    if (rv == CKR_OK && Removed(ReadState())) {
        info->flags &= ~CKF_TOKEN_PRESENT;
    }
    return rv;
}

CK_RV GetTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO_PTR info) {
    const State state = ReadState();
    if (Removed(state)) {
        return CKR_TOKEN_NOT_PRESENT;
    }
    const CK_RV rv = target.C_GetTokenInfo(slot, info);
    if (rv != CKR_OK) {
        return rv;
    }
    info->flags &= ~(CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY | CKF_USER_PIN_LOCKED);
    const long tries = Setting("CHANCELA_SHIM_MAX_TRIES");
    const long wrong = state.count("wrong") ? state.at("wrong") : 0;
    if (tries > 0 && wrong > 0) {
        info->flags |= CKF_USER_PIN_COUNT_LOW;
        if (wrong == tries - 1) {
            info->flags |= CKF_USER_PIN_FINAL_TRY;
        }
        if (wrong >= tries) {
            info->flags |= CKF_USER_PIN_LOCKED;
        }
    }
    if (std::getenv("CHANCELA_SHIM_PINPAD") != nullptr) {
        info->flags |= CKF_PROTECTED_AUTHENTICATION_PATH;
    }
    return rv;
}

CK_RV Login(CK_SESSION_HANDLE session, CK_USER_TYPE user, CK_UTF8CHAR_PTR pin, CK_ULONG length) {
    State state = ReadState();
    if (Removed(state)) {
        return CKR_DEVICE_REMOVED;
    }
    if (Locked(state)) {
        ++state["refused"];
        WriteState(state);
        return CKR_PIN_LOCKED;
    }
    const char* pinpad = std::getenv("CHANCELA_SHIM_PINPAD");
    std::string typed;
    if (pin == nullptr && pinpad != nullptr) {
        typed = pinpad;
        pin = reinterpret_cast<CK_UTF8CHAR_PTR>(typed.data());
        length = typed.size();
        ++state["pinpad"];
    }
    ++state[user == CKU_CONTEXT_SPECIFIC ? "context" : "logins"];
    const CK_RV rv = target.C_Login(session, user, pin, length);
    if (rv == CKR_PIN_INCORRECT) {
        ++state["wrong"];
    } else if (rv == CKR_OK || rv == CKR_USER_ALREADY_LOGGED_IN) {
        state["wrong"] = 0;
    }
    WriteState(state);
    return rv;
}

CK_RV SignInit(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism, CK_OBJECT_HANDLE key) {
    if (Removed(ReadState())) {
        return CKR_DEVICE_REMOVED;
    }
    return target.C_SignInit(session, mechanism, key);
}

CK_RV Sign(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG length, CK_BYTE_PTR signature,
           CK_ULONG_PTR signatureLength) {
    State state = ReadState();
    if (Removed(state)) {
        return CKR_DEVICE_REMOVED;
    }
    const CK_RV rv = target.C_Sign(session, data, length, signature, signatureLength);
    if (rv == CKR_OK && signature != nullptr) {
        ++state["signs"];
        WriteState(state);
    }
    return rv;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
    if (target.C_Initialize == nullptr) {
        const char* path = std::getenv("CHANCELA_SHIM_TARGET");
        void* library = path != nullptr ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
        auto* getFunctionList =
            library != nullptr ? reinterpret_cast<CK_C_GetFunctionList>(dlsym(library, "C_GetFunctionList")) : nullptr;
        CK_FUNCTION_LIST_PTR functions = nullptr;
        if (getFunctionList == nullptr || getFunctionList(&functions) != CKR_OK) {
            return CKR_GENERAL_ERROR;
        }
        target = *functions;
        shim = target;
        shim.C_Initialize = Initialize;
        shim.C_GetSlotInfo = GetSlotInfo;
        shim.C_GetTokenInfo = GetTokenInfo;
        shim.C_Login = Login;
        shim.C_SignInit = SignInit;
        shim.C_Sign = Sign;
    }
    *list = &shim;
    return CKR_OK;
}
