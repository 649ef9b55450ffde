#pragma once

// The kinds of file that code signing signs, for the lists that offer them:
// the window's open dialog, the tool's help. They come from the table that
// also picks each file's backend, so a kind added there is offered
// everywhere.

#include <QStringList>

namespace certservice {

// Their extensions, lower case and without the dot, in the table's order:
// "exe", "dll", "ocx", ...
QStringList SignableExtensions();

}  // namespace certservice
