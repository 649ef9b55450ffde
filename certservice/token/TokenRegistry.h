#pragma once

// The process's tokens: the modules loaded (on first need, as configured),
// which slots the current command has logged in to, and the lock every use
// of them holds. libp11's objects are shared by the whole process and a
// token serves one operation at a time, so token work on two threads (the
// window's worker and the window itself) takes turns: the second waits.
//
// A command holds the tokens (TokenCommand, or a key it got) from its start
// to its end: a token it logs in to stays logged in, and the PIN given is
// kept for keys that want it again before each use. When the last hold goes
// every such token is logged out and its PIN wiped. Slot lists are read
// again, to see tokens put in or taken out, only while nothing holds them.

#include "LoadedModule.h"
#include "storage/SecretBytes.h"

#include <memory>
#include <mutex>
#include <vector>

namespace certservice::token {

std::unique_lock<std::recursive_mutex> LockTokens();

// The modules configured now, loaded on first need, their slot lists fresh
// when no command holds them. The caller holds the lock.
std::vector<LoadedModule*> CurrentModules();

// A command's hold on the tokens; the last one to go logs out.
void HoldTokens();
void ReleaseTokens() noexcept;

// The login of one slot within the command.
struct SlotLogin {
    LoadedModule* module = nullptr;
    unsigned long slotId = 0;
    storage::SecretBytes pin;  // NUL-terminated; empty for a PIN pad
};

// The caller holds the lock and a hold.
SlotLogin* FindLogin(const LoadedModule* module, unsigned long slotId);
SlotLogin& RecordLogin(LoadedModule* module, unsigned long slotId, storage::SecretBytes pin);

}  // namespace certservice::token
