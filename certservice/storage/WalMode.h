#pragma once

// The switch of a store database to write-ahead logging, which must wait
// out another process that holds the database at that moment, and nothing
// else.

#include "Sqlite.h"

#include <functional>

namespace certservice::storage {

// Waits between two attempts; the default sleeps briefly. Tests pass one
// that counts the attempts and lets go of the lock they hold.
using WalRetryPause = std::function<void()>;

// Leaving the rollback journal needs the database to itself, and SQLite
// does not wait for that with the busy timeout. While another process holds
// the lock (busy or locked), tries again for a few seconds; any other
// failure (a damaged file, not a database, read-only, disk full) is thrown
// at once, since waiting cannot mend it.
void SwitchToWal(Database& db, const WalRetryPause& pause = {});

}  // namespace certservice::storage
