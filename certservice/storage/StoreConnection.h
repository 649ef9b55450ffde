#pragma once

// The process's one connection to stores.sqlite, opened on first use below
// the current data folder and closed when the paths change.

#include "Sqlite.h"

#include <mutex>

namespace certservice::storage {

std::recursive_mutex& ConnectionMutex();

// The open connection; the caller holds ConnectionMutex().
Database& Connection();

// Runs work with the connection, one caller at a time.
template <class Work>
decltype(auto) WithConnection(Work&& work) {
    std::lock_guard lock(ConnectionMutex());
    return work(Connection());
}

// Closes the connection; the next use opens it again (at the current paths).
void CloseConnection();

QString DatabasePath();

}  // namespace certservice::storage
