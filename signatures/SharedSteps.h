#pragma once

// What the signing commands share besides their use cases: whether
// "Pessoal" has a selection.

class QListWidget;

namespace signatures {

// A row is both current and selected: the commands on a selected
// certificate do nothing otherwise.
bool HasSelection(const QListWidget& list);

}  // namespace signatures
