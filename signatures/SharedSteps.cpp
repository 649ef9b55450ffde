/*
 * Tests a list widget for a chosen row.
 */
#include "SharedSteps.h"

#include <QListWidget>

namespace signatures {

bool HasSelection(const QListWidget& list) {
    // A current row can still be unselected.
    return list.currentRow() >= 0 && !list.selectedItems().isEmpty();
}

}  // namespace signatures
