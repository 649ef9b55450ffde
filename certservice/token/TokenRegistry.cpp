#include "TokenRegistry.h"


namespace certservice::token {

namespace {

std::recursive_mutex tokensMutex;
// Every module ever loaded, once. Never unloaded, not even at exit: a
// module's own static objects may be gone by then, and finalising it would
// touch them.
std::vector<std::unique_ptr<LoadedModule>>& loadedModules = *new std::vector<std::unique_ptr<LoadedModule>>;
int holds = 0;
std::vector<std::unique_ptr<SlotLogin>> logins;

bool HasLogin(const LoadedModule* module) {
    for (const auto& login : logins) {
        if (login->module == module) {
            return true;
        }
    }
    return false;
}

LoadedModule* LoadedWithPath(const QString& path) {
    for (const auto& module : loadedModules) {
        if (SameModuleKey(module->entry().path) == SameModuleKey(path)) {
            return module.get();
        }
    }
    return nullptr;
}

}  // namespace

std::unique_lock<std::recursive_mutex> LockTokens() {
    return std::unique_lock(tokensMutex);
}

std::vector<LoadedModule*> CurrentModules() {
    std::vector<LoadedModule*> current;
    for (ModuleEntry& entry : ConfiguredModules()) {
        LoadedModule* module = LoadedWithPath(entry.path);
        if (module == nullptr) {
            // A module is loaded (or fails) once: a driver is not initialised
            // over and over, and its failure is logged once.
            module = loadedModules.emplace_back(std::make_unique<LoadedModule>(std::move(entry))).get();
        } else if (holds == 0 && !HasLogin(module)) {
            module->Reread();
        }
        current.push_back(module);
    }
    return current;
}

void HoldTokens() {
    const auto lock = LockTokens();
    ++holds;
}

void ReleaseTokens() noexcept {
    const auto lock = LockTokens();
    if (--holds > 0) {
        return;
    }
    holds = 0;
    for (const auto& login : logins) {
        login->module->SetContextPin(nullptr);
        if (PKCS11_SLOT* slot = login->module->SlotWithId(login->slotId)) {
            // A token taken out meanwhile has nothing to log out of.
            PKCS11_logout(slot);
        }
    }
    logins.clear();  // the PINs are wiped as they go
    ERR_clear_error();
}

SlotLogin* FindLogin(const LoadedModule* module, unsigned long slotId) {
    for (const auto& login : logins) {
        if (login->module == module && login->slotId == slotId) {
            return login.get();
        }
    }
    return nullptr;
}

SlotLogin& RecordLogin(LoadedModule* module, unsigned long slotId, storage::SecretBytes pin) {
    auto login = std::make_unique<SlotLogin>();
    login->module = module;
    login->slotId = slotId;
    login->pin = std::move(pin);
    return *logins.emplace_back(std::move(login));
}

}  // namespace certservice::token
