#pragma once

// Where a token's PIN comes from in the tool: --pin-fd N or --pin-env NAME
// (read once, it serves every token of the command), else a prompt without
// echo on the terminal naming the token, once per token and command. Never
// the command line. The final try before a PIN locks is made only with
// --yes.

namespace cli {

struct Arguments;

// Sets the service's PIN hooks for this command. Throws UsageError for a
// wrong --pin-fd, or both options at once.
void InstallTokenPins(const Arguments& arguments);

}  // namespace cli
