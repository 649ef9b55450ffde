#pragma once

// Whether stores.sqlite is this program's: the database carries Chancela's
// application id in its header. A file that is another program's, or that
// could hide a lost store, is refused before anything is written to it.

#include "Sqlite.h"

#include <cstdint>

namespace certservice::storage {

// "Chnc" as a big-endian 32-bit number, in the header of every store
// database (PRAGMA application_id).
constexpr std::int32_t kChancelaApplicationId = 0x43686e63;

// Refuses an empty stores.sqlite that this call did not just create while a
// store key exists: keys were sealed into a database that is now gone, and
// starting an empty store over it would hide that.
void RefuseEmptyDatabaseBesideStoreKey(const QString& databasePath);

// Refuses, without writing, a database that carries another program's id,
// or that holds tables but no id, unless it is one of this program's from
// before the id was set (schema versions 1 and 2, with the stores' tables).
// Only reads: call it before anything changes the file.
void RequireChancelaDatabase(Database& db);

}  // namespace certservice::storage
