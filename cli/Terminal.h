#pragma once

// Questions asked on the controlling terminal (/dev/tty), so that they reach
// the user also when standard input and output are redirected.

#include <QByteArray>
#include <QString>

#include <optional>

namespace cli {

// Writes the prompt and reads one line, without echo when secret (the
// terminal's settings are restored on every way out). nullopt when there is
// no terminal to ask on; end of input gives what was typed so far.
std::optional<QByteArray> AskOnTerminal(const QString& prompt, bool secret);

}  // namespace cli
