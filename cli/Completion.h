#pragma once

// The bash completion of chancela-cli, made from the command table: the
// commands, the options of each and of all, which options take a value and
// what is offered for it, and the store a store command names first. The
// hidden command "chancela-cli completion bash" prints it; the build
// installs what it prints, so no list is written twice.

#include <QString>

namespace cli {

QString BashCompletion();

}  // namespace cli
