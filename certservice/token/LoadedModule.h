#pragma once

// One PKCS #11 module loaded for the process: libp11's context over it,
// which reaches keys and certificates and signs through OpenSSL, and the
// module's own function list for what libp11 does not tell fresh (whether a
// token is still in its slot, the PIN flags after a failed login). A module
// that does not load or initialise is kept with the reason, so the tool can
// show it, and is not tried again until the program starts anew. Before it
// is loaded it is tried in a process of its own (ModuleProbe.h).

#include "ModuleConfiguration.h"

#include <libp11.h>
#include <p11-kit/pkcs11.h>

#include <QString>

#include <optional>

namespace certservice::token {

// What the token in a slot says of itself right now.
struct TokenFlags {
    bool present = false;
    bool initialized = false;
    bool loginRequired = false;
    bool protectedPath = false;  // a PIN pad: the PIN never passes here
    bool countLow = false;
    bool finalTry = false;
    bool locked = false;
};

class LoadedModule {
public:
    // Loads and initialises the module; a failure is logged and kept.
    explicit LoadedModule(ModuleEntry entry);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    const ModuleEntry& entry() const noexcept { return entry_; }
    bool loaded() const noexcept { return context_ != nullptr; }
    const QString& failure() const noexcept { return failure_; }
    PKCS11_CTX* context() const noexcept { return context_; }

    // The slots as last read; valid until the next Reread.
    PKCS11_SLOT* slotAt(unsigned int index) const noexcept { return &slots_[index]; }
    unsigned int slotCount() const noexcept { return slotCount_; }
    // Reads the slot list again (a token put in or taken out since). Every
    // PKCS11_SLOT, PKCS11_CERT and PKCS11_KEY of the old list goes.
    void Reread();

    // The slot with this id in the list as last read, or nullptr.
    PKCS11_SLOT* SlotWithId(unsigned long slotId) const;
    // Asks the module itself, not libp11's copy.
    TokenFlags FlagsOf(unsigned long slotId) const;

    // The PIN that CKA_ALWAYS_AUTHENTICATE keys are given again before each
    // use (libp11 asks its UI method for it); null when there is none.
    void SetContextPin(const char* pin) noexcept { contextPin_ = pin; }
    const char* contextPin() const noexcept { return contextPin_; }

private:
    void ReleaseSlots() noexcept;

    ModuleEntry entry_;
    PKCS11_CTX* context_ = nullptr;
    void* library_ = nullptr;  // our own handle on the module libp11 loaded
    CK_FUNCTION_LIST* functions_ = nullptr;
    UI_METHOD* pinMethod_ = nullptr;
    const char* contextPin_ = nullptr;
    QString failure_;
    QString lastListingFailure_;  // logged once, not on every reading
    PKCS11_SLOT* slots_ = nullptr;
    unsigned int slotCount_ = 0;
};

// The PKCS #11 return value of libp11's last failure (CKR_PIN_INCORRECT,
// ...), or nullopt when the failure was not the module's; drains the queue.
std::optional<unsigned long> LastModuleReturnValue();

// A text padded with blanks by PKCS #11 (labels, descriptions), trimmed.
QString Pkcs11Text(const char* text);

}  // namespace certservice::token
