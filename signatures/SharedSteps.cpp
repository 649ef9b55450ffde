/*
 * Stateless helpers over a list's selection and a path's text.
 */
#include "SharedSteps.h"

#include <QFileInfo>
#include <QListWidget>

namespace signatures {

bool HasSelection(const QListWidget& list) {
    // Qt gives -1 when no row is current.
    return list.currentRow() >= 0 && !list.selectedItems().isEmpty();
}

QString ShownName(const QString& path) {
    return QFileInfo(path).fileName();
}

}  // namespace signatures
