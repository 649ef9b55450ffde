#pragma once

// What the signing commands share besides the signer: whether "Pessoal" has
// a selection, and the names they show.

#include <QString>

class QListWidget;

namespace signatures {

// A row is both current and selected: the commands on a selected
// certificate do nothing otherwise.
bool HasSelection(const QListWidget& list);

// The file-name part of a path, for the progress labels.
QString ShownName(const QString& path);

inline const QString kChooseAnotherCertificate = QStringLiteral("Escolha outro certificado.");

}  // namespace signatures
