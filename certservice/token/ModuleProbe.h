#pragma once

// A PKCS #11 module is foreign code that runs inside the program once it is
// loaded: one that crashes, hangs or exits in C_Initialize would take every
// command that lists "My" down with it. So before a module is loaded it is
// tried in chancela-pkcs11-probe, a process of its own with a time limit,
// and the verdict is kept in the user's cache folder with the identity of
// the module's file (device, inode, size, modification time): the next
// start loads it without trying again, until the file changes.

#include <QString>

#include <chrono>

namespace certservice::token {

// Long enough for a driver that talks to its reader daemon on first use;
// short enough that a hung one delays only the first listing.
inline constexpr std::chrono::milliseconds kProbeTimeLimit{5000};

// Empty when the module at path may be loaded, else why not (Portuguese,
// for the tool's and the window's list of tokens). When the probe cannot be
// run at all the module is refused too, with that reason: it is never
// loaded untried.
QString ProbeModule(const QString& path);

// The probe's executable: $CHANCELA_PKCS11_PROBE when set (the tests'
// build tree), else ../lib/chancela/chancela-pkcs11-probe from the running
// program's folder, as installed and as built.
QString ProbeExecutable();

}  // namespace certservice::token
