#pragma once

// Each thread's own connection to stores.sqlite, opened on its first use
// below the current data folder. A connection is never shared between
// threads, so none needs a lock: SQLite's own file locks and busy timeout
// order the writers of this process as they order those of other instances.
// When the paths change every thread's connection goes stale and is closed
// on that thread's next use (or when the thread ends); the thread that
// changes them closes its own at once.

#include "PathsScope.h"
#include "Sqlite.h"

namespace certservice::storage {

// Closes the calling thread's connection unless it is in use. Once a
// connection has been opened, SetPaths calls it after every change
// (WhenPathsChange), so the thread that moves the stores lets go of the old
// database at once; every other thread finds its connection stale on its
// next store access. Takes no lock.
void CloseThisThreadsConnection();

namespace detail {

// Holds the calling thread's connection open, and its view of the paths, for
// as long as it lives: a nested use on the same thread shares both, and a
// change of paths meanwhile waits for the outermost use to end before this
// thread reopens.
class ConnectionUse {
public:
    ConnectionUse();
    ~ConnectionUse();
    ConnectionUse(const ConnectionUse&) = delete;
    ConnectionUse& operator=(const ConnectionUse&) = delete;

    Database& database() const noexcept { return database_; }

private:
    PathsScope paths_;
    Database& database_;
};

}  // namespace detail

// Runs work with the calling thread's connection.
template <class Work>
decltype(auto) WithConnection(Work&& work) {
    const detail::ConnectionUse use;
    return work(use.database());
}

QString DatabasePath();

}  // namespace certservice::storage
