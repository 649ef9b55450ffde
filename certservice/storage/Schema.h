#pragma once

#include "Sqlite.h"

namespace certservice::storage {

// Brings the database to the current schema, one numbered step at a time,
// all in one transaction (PRAGMA user_version counts the steps done).
void Migrate(Database& db);

}  // namespace certservice::storage
