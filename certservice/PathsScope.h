#pragma once

// One store operation sees one place. SetPaths may run on another thread at
// any moment; an operation that reads the paths more than once (the data
// folder, then the database in it; the store key, then the database its keys
// go into) would otherwise mix the old place and the new one. While a scope
// lives, CurrentPaths() on its thread returns the paths that were current
// when the outermost scope on that thread began.

#include <cstdint>

namespace certservice {

class PathsScope {
public:
    // Throws CertServiceError when no paths may be used (see
    // RefuseDefaultPaths).
    PathsScope();
    ~PathsScope();
    PathsScope(const PathsScope&) = delete;
    PathsScope& operator=(const PathsScope&) = delete;

    // Counts the changes of paths: equal numbers, the same place.
    std::uint64_t generation() const noexcept;
};

// Runs `listener` on the thread that calls SetPaths, right after each change
// and with no lock held: a layer that keeps something open at the old place
// (the store's connection on that thread) lets go of it there. A listener
// added twice runs once.
void WhenPathsChange(void (*listener)());

}  // namespace certservice
