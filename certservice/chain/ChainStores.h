#pragma once

// The certificates chains are built from: the anchors of "Root" and the
// intermediates of "CA", indexed once and kept, with what has been parsed of
// them, until a store changes.

#include "StoreIndex.h"

#include <memory>

namespace certservice {

struct ChainStores {
    std::shared_ptr<const StoreIndex> roots;
    std::shared_ptr<const StoreIndex> intermediates;
};

// The indexes of the stores as they are now: the ones made before when no
// store changed since, else new ones. A Build keeps what it got for its whole
// run, whatever another thread does meanwhile. Throws CertServiceError when
// the stores cannot be read.
ChainStores CurrentChainStores();

}  // namespace certservice
