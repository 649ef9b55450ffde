#pragma once

// The Portuguese text of one chain status value, as a chain problem is
// reported to the user.

#include <QString>

namespace commands {

// Exactly one value to one text: a value with several flags set is not
// split and, like any value without a text of its own, gives
// "Problema desconhecido".
QString TextoDoStatus(int status);

}  // namespace commands
